# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of meteodat-cli plot in meteodat-bench-plot: what a user of a history file would do
# instead, with gnuplot on the file's export (meteodat-cli csv --dialect iso). Five panes over one
# time axis, as the chart draws them, into a PNG of 1200x800 pixels:
#   gnuplot -e "In='history.csv'; Out='chart.png'" bench/gnuplot_plot_peer.gp
set terminal pngcairo size 1200,800 font "DejaVu Sans,8"
set output Out
set datafile separator ","
set datafile missing ""
set xdata time
set timefmt "%Y-%m-%dT%H:%M:%S"
set format x "%d %b %Y"
set key top left horizontal
set lmargin 10
set rmargin 2
set multiplot layout 5,1
plot In using 1:4 every ::1 with lines title "outdoor temperature", \
     "" using 1:6 every ::1 with lines title "indoor temperature", \
     "" using 1:8 every ::1 with lines title "dew point", \
     "" using 1:11 every ::1 with lines title "wind chill"
plot In using 1:5 every ::1 with lines title "outdoor humidity", \
     "" using 1:7 every ::1 with lines title "indoor humidity"
plot In using 1:2 every ::1 with lines title "abs. pressure", \
     "" using 1:3 every ::1 with lines title "rel. pressure"
plot In using 1:9 every ::1 with lines title "wind speed", \
     "" using 1:12 every ::1 with lines title "gust"
plot In using 1:13 every ::1 with lines title "rain total", \
     "" using 1:14 every ::1 with lines title "relative rain"
unset multiplot
