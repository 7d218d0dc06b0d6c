// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of history files a block at a time, k-way from ordered streams: regular files in
// time order merged as they are read; otherwise each input read once to count it and to learn
// whether it is in time order, then merged from the file itself, from memory (a small input)
// or from sorted runs in a scratch file.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "merge/Merge.h"
#include "merge/MergeOrder.h"

namespace merge {

namespace {

using history::EInOutError;
using history::THistoryReader;
using history::THistoryRecord;
using history::os::TFile;
using history::os::TReplacement;

// A record with a finite time stamp and where it came from: its input in the upper 32 bits of
// Place, its position in that input in the lower.
struct TItem {
  std::uint64_t Key;
  std::uint64_t Place;
  const THistoryRecord* Record;  // in its stream's buffer, until the stream is filled again
};

// Time stamp, then input, then file position: the stable order by time stamp.
bool ItemBefore(const TItem& Left, const TItem& Right) {
  return Left.Key < Right.Key || (Left.Key == Right.Key && Left.Place < Right.Place);
}

std::uint64_t PlaceOf(std::size_t Input, std::uint64_t Index) {
  return (std::uint64_t{Input} << 32) | Index;
}

// An item in the scratch file: its place, then the record's image.
constexpr std::size_t StoredSize = sizeof(std::uint64_t) + THistoryRecord::Size;

// The byte images given, each kept once, in the order first given.
class TImageSet {
 public:
  // Whether Record's image is new; a new one is kept.
  bool Add(const THistoryRecord& Record) {
    FImages.push_back(Record);
    const auto& Kept = FImages.back().Image;
    if (FSeen.insert(std::string_view(reinterpret_cast<const char*>(Kept.data()), Kept.size()))
            .second) {
      return true;
    }
    FImages.pop_back();
    return false;
  }
  std::size_t Size() const { return FImages.size(); }
  const std::deque<THistoryRecord>& Images() const { return FImages; }
  void Clear() {
    FSeen = {};
    FImages.clear();
  }

 private:
  std::deque<THistoryRecord> FImages;  // stays where it is as it grows
  std::unordered_set<std::string_view> FSeen;
};

// A file beside the output for what does not fit in memory: appended to, read back anywhere.
// A save's temporary file that is never committed, so that the signal handlers remove it too.
class TScratch {
 public:
  explicit TScratch(std::string Folder) : FFolder(std::move(Folder)) {}

  std::uint64_t Size() const { return FSize; }

  void Append(const void* Bytes, std::size_t Count) {
    if (!FFile) {
      Create();
      FPending.reserve(PendingBytes);
    }
    const auto* From = static_cast<const std::uint8_t*>(Bytes);
    if (FPending.size() + Count > PendingBytes) Flush();
    if (Count >= PendingBytes) {
      FFile->Write(From, Count);
    } else {
      FPending.insert(FPending.end(), From, From + Count);
    }
    FSize += Count;
  }

  void ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count) {
    if (Offset + Count > FSize - FPending.size()) Flush();
    if (!FReader) FReader.emplace(TFile::OpenExisting(FFile->TemporaryName()));
    FReader->Seek(Offset);
    if (FReader->Read(Buffer, Count) != Count) {
      throw EInOutError(EInOutError::CodeReadBeyondEnd);
    }
  }

 private:
  static constexpr std::size_t PendingBytes = std::size_t{1} << 20;

  void Create() {
    if (!FFolder.empty()) {
      try {
        FFile.emplace(FreeName(FFolder));
      } catch (const EInOutError&) {
        FFile.reset();
      }
    }
    if (!FFile || FFile->TemporaryName().empty()) {
      FFile.emplace(FreeName(std::filesystem::temp_directory_path()));
    }
    if (FFile->TemporaryName().empty()) {
      throw std::runtime_error("Cannot make a scratch file for the merge");
    }
  }

  // A name in Folder that nothing has, for the temporary file's target: it is never written,
  // but an existing pipe or link of that name would be followed.
  static std::string FreeName(const std::filesystem::path& Folder) {
    std::random_device Source;
    for (;;) {
      const std::filesystem::path Name =
          Folder / (".meteodat-merge-" + std::to_string(Source() % 1'000'000'000u));
      std::error_code Fault;
      if (!std::filesystem::exists(std::filesystem::symlink_status(Name, Fault))) {
        return Name.string();
      }
    }
  }

  void Flush() {
    if (FPending.empty()) return;
    FFile->Write(FPending.data(), FPending.size());
    FPending.clear();
  }

  std::string FFolder;
  std::optional<TReplacement> FFile;  // removes the file when the merge ends
  std::optional<TFile> FReader;       // closed before the file is removed
  std::vector<std::uint8_t> FPending;
  std::uint64_t FSize = 0;  // with the bytes pending
};

// The records of one input, read again in file order: from its file, opened again by name or
// rewound, or from where the scratch file holds a copy. Exactly the records counted.
class TRawSource {
 public:
  static TRawSource ByName(std::string Name) {
    TRawSource Source;
    Source.FName = std::move(Name);
    return Source;
  }
  static TRawSource Rewound(THistoryReader Reader) {
    TRawSource Source;
    Reader.Rewind();
    Source.FReader.emplace(std::move(Reader));
    return Source;
  }
  static TRawSource InScratch(TScratch& Scratch, std::uint64_t Offset) {
    TRawSource Source;
    Source.FScratch = &Scratch;
    Source.FOffset = Offset;
    return Source;
  }

  // Fills Records; a file that has fewer records now fails as a short read.
  void Read(std::span<THistoryRecord> Records) {
    if (FScratch != nullptr) {
      FScratch->ReadAt(FOffset, Records.data(), Records.size_bytes());
      FOffset += Records.size_bytes();
      return;
    }
    if (!FReader) FReader.emplace(THistoryReader::OpenFile(FName));
    for (std::size_t Done = 0; Done < Records.size();) {
      const std::size_t Got = FReader->Read(Records.subspan(Done));
      if (Got == 0) throw EInOutError(EInOutError::CodeReadBeyondEnd);
      Done += Got;
    }
  }

  // Lets the file go once its records are read.
  void Close() {
    if (FReader) {
      THistoryReader Reader = std::move(*FReader);
      FReader.reset();
      Reader.Close();
    }
  }

 private:
  TRawSource() = default;
  std::string FName;
  std::optional<THistoryReader> FReader;
  TScratch* FScratch = nullptr;
  std::uint64_t FOffset = 0;
};

// Items in merge order, a buffer at a time.
class TStream {
 public:
  virtual ~TStream() = default;
  // The next items, at most about Most, in Buffer (replacing what it held); none at the end.
  // The records of the items before stay valid no longer.
  virtual void Fill(std::vector<TItem>& Buffer, std::size_t Most) = 0;
};

// Inputs held whole, their items in merge order.
struct THeld {
  std::vector<std::vector<THistoryRecord>> Records;
  std::vector<TItem> Items;
};

class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(THeld Held) : FHeld(std::move(Held)) {}
  void Fill(std::vector<TItem>& Buffer, std::size_t) override {
    Buffer.clear();
    std::swap(Buffer, FHeld.Items);
  }

 private:
  THeld FHeld;
};

// An input in time order: its finite records as they come.
class TRecordStream : public TStream {
 public:
  TRecordStream(TRawSource Source, std::size_t Input, std::uint64_t Count)
      : FSource(std::move(Source)), FInput(Input), FRemaining(Count) {}
  void Fill(std::vector<TItem>& Buffer, std::size_t Most) override {
    Buffer.clear();
    while (Buffer.empty() && FRemaining > 0) {
      const auto Count = static_cast<std::size_t>(std::min<std::uint64_t>(Most, FRemaining));
      FRaw.resize(Count);
      FSource.Read(FRaw);
      FRemaining -= Count;
      if (FRemaining == 0) FSource.Close();
      for (const THistoryRecord& Record : FRaw) {
        const std::uint64_t Bits = StampBits(Record);
        if (StampIsFinite(Bits)) {
          Buffer.push_back({OrderKey(Bits), PlaceOf(FInput, FNext), &Record});
        }
        ++FNext;
      }
    }
  }

 private:
  TRawSource FSource;
  std::size_t FInput;
  std::uint64_t FRemaining;
  std::uint64_t FNext = 0;
  std::vector<THistoryRecord> FRaw;
};

// A sorted run of the scratch file.
class TRunStream : public TStream {
 public:
  TRunStream(TScratch& Scratch, std::uint64_t Offset, std::uint64_t Count)
      : FScratch(Scratch), FOffset(Offset), FRemaining(Count) {}
  void Fill(std::vector<TItem>& Buffer, std::size_t Most) override {
    Buffer.clear();
    const auto Count = static_cast<std::size_t>(std::min<std::uint64_t>(Most, FRemaining));
    if (Count == 0) return;
    FBytes.resize(Count * StoredSize);
    FScratch.ReadAt(FOffset, FBytes.data(), FBytes.size());
    FOffset += FBytes.size();
    FRemaining -= Count;
    Buffer.resize(Count);
    FRecords.resize(Count);
    for (std::size_t Index = 0; Index < Count; ++Index) {
      const std::uint8_t* Stored = FBytes.data() + Index * StoredSize;
      TItem& Item = Buffer[Index];
      std::memcpy(&Item.Place, Stored, sizeof Item.Place);
      std::memcpy(FRecords[Index].Image.data(), Stored + sizeof Item.Place, THistoryRecord::Size);
      Item.Record = &FRecords[Index];
      Item.Key = OrderKey(StampBits(FRecords[Index]));
    }
  }

 private:
  TScratch& FScratch;
  std::uint64_t FOffset;
  std::uint64_t FRemaining;
  std::vector<std::uint8_t> FBytes;
  std::vector<THistoryRecord> FRecords;
};

using TStreams = std::vector<std::unique_ptr<TStream>>;

// What ends a merge in one reading: an input that is not in time order after all.
struct TNotInOrder {};

// An input read once, as it is merged, in the hope that it is in time order: counts its
// records and keeps those whose time stamp is not finite, and throws TNotInOrder at the first
// finite time stamp below the one before it.
class TCheckedStream : public TStream {
 public:
  TCheckedStream(THistoryReader Reader, std::size_t Input)
      : FReader(std::move(Reader)), FInput(Input) {}
  void Fill(std::vector<TItem>& Buffer, std::size_t Most) override {
    Buffer.clear();
    while (Buffer.empty() && !FEnded) {
      FRaw.resize(Most);
      FRaw.resize(FReader.Read(FRaw));
      if (FRaw.empty()) {
        FEnded = true;
        FReader.Close();
        return;
      }
      for (const THistoryRecord& Record : FRaw) {
        const std::uint64_t Bits = StampBits(Record);
        if (!StampIsFinite(Bits)) {
          ++FNotFiniteSeen;
          if (!NotFinite.Add(Record)) ++NotFiniteCopies;
        } else {
          const std::uint64_t Key = OrderKey(Bits);
          if (Key < FPreviousKey) throw TNotInOrder();
          FPreviousKey = Key;
          NotFiniteFollowed = FNotFiniteSeen;
          Buffer.push_back({Key, PlaceOf(FInput, Count), &Record});
        }
        ++Count;
      }
    }
  }

  std::uint64_t Count = 0;
  TImageSet NotFinite;  // the images of the records whose time stamp is not finite, in file order
  std::uint64_t NotFiniteCopies = 0;    // the other records with those images
  std::uint64_t NotFiniteFollowed = 0;  // of all of them, those a finite one came after

 private:
  THistoryReader FReader;
  std::size_t FInput;
  std::uint64_t FPreviousKey = 0;
  std::uint64_t FNotFiniteSeen = 0;
  bool FEnded = false;
  std::vector<THistoryRecord> FRaw;
};

// Appends items to the scratch file as a run and makes a stream of it.
class TRunWriter {
 public:
  explicit TRunWriter(TScratch& Scratch) : FScratch(Scratch), FOffset(Scratch.Size()) {}
  void operator()(const TItem& Item) {
    std::uint8_t Stored[StoredSize];
    std::memcpy(Stored, &Item.Place, sizeof Item.Place);
    std::memcpy(Stored + sizeof Item.Place, Item.Record->Image.data(), THistoryRecord::Size);
    FScratch.Append(Stored, StoredSize);
    ++FCount;
  }
  std::unique_ptr<TStream> Stream() {
    return std::make_unique<TRunStream>(FScratch, FOffset, FCount);
  }

 private:
  TScratch& FScratch;
  std::uint64_t FOffset;
  std::uint64_t FCount = 0;
};

// Hands every item of Streams to Take, in merge order; the streams are used up.
template <typename TTake>
void MergeStreams(TStreams& Streams, std::size_t BlockRecords, TTake&& Take) {
  struct TCursor {
    TStream* Stream;
    std::vector<TItem> Items;
    std::size_t Index = 0;
  };
  // The buffers together no larger than two blocks, but for many streams, each at most one.
  const std::size_t Most = std::min(
      BlockRecords,
      std::max<std::size_t>(256, 2 * BlockRecords / std::max<std::size_t>(1, Streams.size())));
  std::vector<TCursor> Cursors;
  Cursors.reserve(Streams.size());
  for (const auto& Stream : Streams) {
    TCursor Cursor{Stream.get(), {}, 0};
    Cursor.Stream->Fill(Cursor.Items, Most);
    if (!Cursor.Items.empty()) Cursors.push_back(std::move(Cursor));
  }
  // Advances a cursor; false once it is used up.
  const auto Advance = [Most](TCursor& Cursor) {
    if (++Cursor.Index < Cursor.Items.size()) return true;
    Cursor.Stream->Fill(Cursor.Items, Most);
    Cursor.Index = 0;
    return !Cursor.Items.empty();
  };
  const auto Current = [](const TCursor& Cursor) -> const TItem& {
    return Cursor.Items[Cursor.Index];
  };
  // A binary heap of the cursors, the one with the least item first.
  std::vector<std::size_t> Heap;
  const auto Later = [&](std::size_t Left, std::size_t Right) {
    return ItemBefore(Current(Cursors[Right]), Current(Cursors[Left]));
  };
  for (std::size_t Index = 0; Index < Cursors.size(); ++Index) Heap.push_back(Index);
  std::make_heap(Heap.begin(), Heap.end(), Later);
  while (!Heap.empty()) {
    TCursor& Least = Cursors[Heap.front()];
    Take(Current(Least));
    if (!Advance(Least)) {
      std::pop_heap(Heap.begin(), Heap.end(), Later);
      Heap.pop_back();
      continue;
    }
    // Sift the cursor down to its place: with inputs that overlap little it stays on top.
    std::size_t At = 0;
    for (;;) {
      std::size_t Child = 2 * At + 1;
      if (Child >= Heap.size()) break;
      if (Child + 1 < Heap.size() && Later(Heap[Child], Heap[Child + 1])) ++Child;
      if (!Later(Heap[At], Heap[Child])) break;
      std::swap(Heap[At], Heap[Child]);
      At = Child;
    }
  }
}

// The records written, a block at a time. The last record appended may still be replaced until
// it is sealed.
class TBlockWriter {
 public:
  TBlockWriter(const TMergeWrite& Write, std::size_t BlockRecords)
      : FWrite(Write), FBlockRecords(BlockRecords) {
    FBlock.reserve(BlockRecords);
  }
  void Append(const THistoryRecord& Record) {
    FBlock.push_back(Record);
    ++FCount;
  }
  THistoryRecord& Last() { return FBlock.back(); }
  void Seal() {
    if (FBlock.size() >= FBlockRecords) Flush();
  }
  void Flush() {
    if (FBlock.empty()) return;
    FWrite(FBlock);
    FBlock.clear();
  }
  std::uint64_t Count() const { return FCount; }

 private:
  const TMergeWrite& FWrite;
  std::size_t FBlockRecords;
  std::vector<THistoryRecord> FBlock;
  std::uint64_t FCount = 0;
};

// The records of each millisecond reduced to the one Keep picks, in time order: the first
// record of a millisecond is written at once, and replaced by a later one that Keep prefers.
class TGrouper {
 public:
  TGrouper(TKeep Keep, TMergeSummary& Summary, TBlockWriter& Out)
      : FKeep(Keep), FSummary(Summary), FOut(Out) {}

  void operator()(const TItem& Item) {
    if (FOpen && OneMillisecond(FLastKey, Item.Key)) {
      Join(Item);
    } else {
      Close();
      FOpen = true;
      FCount = 1;
      FAlike = true;
      FKeptPlace = Item.Place;
      FOut.Append(*Item.Record);
    }
    FLastKey = Item.Key;
  }

  // Ends the millisecond in hand.
  void Close() {
    if (!FOpen) return;
    const std::uint64_t Distinct = FAlike ? 1 : FImages.Size();
    FSummary.ExactDuplicates += FCount - Distinct;
    FSummary.ConflictsResolved += Distinct - 1;
    if (!FAlike) FImages.Clear();
    FOpen = false;
    FOut.Seal();
  }

 private:
  // SameMillisecond, with no count made for time stamps far apart: counted ones (magnitude
  // below 4e9 days) three milliseconds apart cannot round to one millisecond.
  bool OneMillisecond(std::uint64_t Left, std::uint64_t Right) {
    if (Left == Right) return true;
    if (Uncounted(Left) || Uncounted(Right)) return false;
    if (std::fabs(StampOfKey(Right) - StampOfKey(Left)) > 3.0 / 86'400'000) return false;
    return SameMillisecond(Left, Right, FMilliseconds);
  }

  void Join(const TItem& Item) {
    ++FCount;
    // While all are alike, the record written has the image of them all.
    if (FAlike && !(*Item.Record == FOut.Last())) {
      FAlike = false;
      FImages.Add(FOut.Last());
    }
    if (!FAlike) FImages.Add(*Item.Record);
    if (FKeep == TKeep::First ? Item.Place < FKeptPlace : Item.Place > FKeptPlace) {
      FKeptPlace = Item.Place;
      FOut.Last() = *Item.Record;
    }
  }

  TKeep FKeep;
  TMergeSummary& FSummary;
  TBlockWriter& FOut;
  TMillisecondCache FMilliseconds;
  bool FOpen = false;
  std::uint64_t FLastKey = 0;
  std::uint64_t FCount = 0;
  bool FAlike = true;  // every record of the millisecond so far has one image
  std::uint64_t FKeptPlace = 0;
  TImageSet FImages;  // once not all alike
};

// What the first reading of an input learns.
struct TScan {
  std::uint64_t Count = 0;
  bool Ordered = true;
  std::uint64_t PreviousKey = 0;
  std::uint64_t NotFiniteSeen = 0;
  std::uint64_t NotFiniteFollowed = 0;  // those a finite one came after

  void Add(const THistoryRecord& Record, TImageSet& NotFinite, TMergeSummary& Summary) {
    ++Count;
    const std::uint64_t Bits = StampBits(Record);
    if (!StampIsFinite(Bits)) {
      ++NotFiniteSeen;
      if (!NotFinite.Add(Record)) ++Summary.ExactDuplicates;
      return;
    }
    const std::uint64_t Key = OrderKey(Bits);
    if (Key < PreviousKey) Ordered = false;
    PreviousKey = Key;
    NotFiniteFollowed = NotFiniteSeen;
  }
};

// The finite records of a whole input, in merge order, added to Held; returns how many are off
// a longest ordered run.
std::uint64_t HoldInMemory(std::vector<THistoryRecord> Records, std::size_t Input, bool Ordered,
                           THeld& Held) {
  const std::size_t First = Held.Items.size();
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::uint64_t Bits = StampBits(Records[Index]);
    if (StampIsFinite(Bits)) {
      Held.Items.push_back({OrderKey(Bits), PlaceOf(Input, Index), &Records[Index]});
    }
  }
  Held.Records.push_back(std::move(Records));  // a move: the records stay where they are
  if (Ordered) return 0;
  const auto Items = std::span(Held.Items).subspan(First);
  std::vector<std::uint64_t> Tails;
  for (const TItem& Item : Items) AddToLongestRun(Tails, Item.Key);
  std::sort(Items.begin(), Items.end(), ItemBefore);
  return Items.size() - Tails.size();
}

// An input out of time order, too large to hold: sorted in runs of RunRecords into the scratch
// file. Returns how many records are off a longest ordered run.
std::uint64_t SortInRuns(TRawSource Source, std::uint64_t Count, std::size_t Input,
                         const TMergeLimits& Limits, TScratch& Scratch, TStreams& Streams) {
  std::deque<std::uint64_t> Tails;
  std::uint64_t Finite = 0;
  std::vector<THistoryRecord> Records;
  std::vector<TItem> Items;
  for (std::uint64_t First = 0; First < Count;) {
    const auto Chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(Limits.RunRecords, Count - First));
    Items.clear();
    Items.reserve(Chunk);
    Records.resize(Chunk);
    for (std::size_t Done = 0; Done < Chunk;) {
      const std::size_t Block = std::min(Limits.BlockRecords, Chunk - Done);
      Source.Read(std::span(Records).subspan(Done, Block));
      for (std::size_t Index = Done; Index < Done + Block; ++Index) {
        const std::uint64_t Bits = StampBits(Records[Index]);
        if (!StampIsFinite(Bits)) continue;
        const std::uint64_t Key = OrderKey(Bits);
        AddToLongestRun(Tails, Key);
        Items.push_back({Key, PlaceOf(Input, First + Index), &Records[Index]});
      }
      Done += Block;
    }
    First += Chunk;
    Finite += Items.size();
    if (Items.empty()) continue;
    std::sort(Items.begin(), Items.end(), ItemBefore);
    TRunWriter Run(Scratch);
    for (const TItem& Item : Items) Run(Item);
    Streams.push_back(Run.Stream());
  }
  Source.Close();
  return Finite - Tails.size();
}

// The merge in one reading of regular files that are all in time order; none, with nothing
// written, when a source is no regular file, and none, with the merge written in part, when an
// input turns out not to be in time order.
std::optional<TMergeSummary> MergeOnce(std::span<const TMergeSource> Sources, TKeep Keep,
                                       const TMergeWrite& Write, const TMergeOpen& OnOpen,
                                       const TMergeLimits& Limits, bool& Written) {
  Written = false;
  std::vector<TCheckedStream*> Inputs;
  TStreams Streams;
  for (std::size_t Input = 0; Input < Sources.size(); ++Input) {
    const TMergeSource& Source = Sources[Input];
    if (OnOpen) OnOpen(Input);
    THistoryReader Reader = Source.StandardInput ? THistoryReader::OpenStandardInput()
                                                 : THistoryReader::OpenFile(Source.FileName);
    if (!Reader.RecordCount()) {
      Reader.Close();
      return std::nullopt;
    }
    auto Stream = std::make_unique<TCheckedStream>(std::move(Reader), Input);
    Inputs.push_back(Stream.get());
    Streams.push_back(std::move(Stream));
  }
  TMergeSummary Summary;
  const TMergeWrite Noted = [&](std::span<const THistoryRecord> Block) {
    Written = true;
    Write(Block);
  };
  TBlockWriter Out(Noted, Limits.BlockRecords);
  TGrouper Grouper(Keep, Summary, Out);
  try {
    MergeStreams(Streams, Limits.BlockRecords, Grouper);
  } catch (const TNotInOrder&) {
    return std::nullopt;
  }
  Grouper.Close();
  TImageSet NotFinite;
  for (TCheckedStream* Input : Inputs) {
    Summary.Inputs.push_back({Input->Count, Input->NotFiniteFollowed});
    Summary.OutOfOrder += Input->NotFiniteFollowed;
    Summary.ExactDuplicates += Input->NotFiniteCopies;
    for (const THistoryRecord& Record : Input->NotFinite.Images()) {
      if (!NotFinite.Add(Record)) {
        ++Summary.ExactDuplicates;
        continue;
      }
      Out.Append(Record);
      Out.Seal();
    }
  }
  Summary.NotFinite = NotFinite.Size();
  Out.Flush();
  Summary.Written = Out.Count();
  return Summary;
}

}  // namespace

TMergeSummary MergeFiles(std::span<const TMergeSource> Sources, TKeep Keep,
                         const std::string& ScratchFolder, const TMergeWrite& Write,
                         const TMergeOpen& OnOpen, const TMergeLimits& Limits,
                         const TMergeRestart& Restart) {
  if (Restart && Sources.size() <= Limits.MergeWays) {
    bool Written = false;
    std::optional<TMergeSummary> Once = MergeOnce(Sources, Keep, Write, OnOpen, Limits, Written);
    if (Once) return *Once;
    if (Written) Restart();
  }
  TMergeSummary Summary;
  Summary.Inputs.resize(Sources.size());
  TScratch Scratch(ScratchFolder);
  TImageSet NotFinite;
  TStreams Streams;
  std::vector<THeld> Held;  // the inputs kept in memory, each in merge order
  std::uint64_t HeldRecords = 0;
  std::vector<THistoryRecord> Raw;
  std::vector<THistoryRecord> Kept;
  for (std::size_t Input = 0; Input < Sources.size(); ++Input) {
    const TMergeSource& Source = Sources[Input];
    if (OnOpen) OnOpen(Input);
    THistoryReader Reader = Source.StandardInput ? THistoryReader::OpenStandardInput()
                                                 : THistoryReader::OpenFile(Source.FileName);
    const bool Regular = Reader.RecordCount().has_value();
    const std::uint64_t Room =
        HeldRecords < Limits.MemoryRecords ? Limits.MemoryRecords - HeldRecords : 0;
    TScan Scan;
    bool Large = false;
    std::optional<std::uint64_t> CopyOffset;  // where a source without a length is copied
    Kept = {};
    for (;;) {
      Raw.resize(Limits.BlockRecords);
      Raw.resize(Reader.Read(Raw));
      if (Raw.empty()) break;
      for (const THistoryRecord& Record : Raw) Scan.Add(Record, NotFinite, Summary);
      if (!Large && Kept.size() + Raw.size() <= Room) {
        Kept.insert(Kept.end(), Raw.begin(), Raw.end());
        continue;
      }
      if (!Large) {
        Large = true;
        if (!Regular) {
          CopyOffset = Scratch.Size();
          Scratch.Append(Kept.data(), Kept.size() * THistoryRecord::Size);
        }
        Kept = {};
      }
      if (!Regular) Scratch.Append(Raw.data(), Raw.size() * THistoryRecord::Size);
    }
    TInputSummary& Counts = Summary.Inputs[Input];
    Counts.RecordsRead = Scan.Count;
    Counts.OutOfOrder = Scan.NotFiniteFollowed;
    if (!Large) {
      Reader.Close();
      THeld One;
      Counts.OutOfOrder += HoldInMemory(std::move(Kept), Input, Scan.Ordered, One);
      HeldRecords += Scan.Count;
      if (!One.Items.empty()) Held.push_back(std::move(One));
    } else {
      std::optional<TRawSource> Again;
      if (CopyOffset) {
        Reader.Close();
        Again.emplace(TRawSource::InScratch(Scratch, *CopyOffset));
      } else if (Source.StandardInput) {
        Again.emplace(TRawSource::Rewound(std::move(Reader)));
      } else {
        Reader.Close();
        Again.emplace(TRawSource::ByName(Source.FileName));
      }
      if (Scan.Ordered) {
        Streams.push_back(std::make_unique<TRecordStream>(std::move(*Again), Input, Scan.Count));
      } else {
        Counts.OutOfOrder +=
            SortInRuns(std::move(*Again), Scan.Count, Input, Limits, Scratch, Streams);
      }
    }
    Summary.OutOfOrder += Counts.OutOfOrder;
  }
  Raw = {};
  Kept = {};

  // The inputs held, as one stream when there are many.
  if (Held.size() > Limits.MergeWays / 2) {
    THeld All;
    for (THeld& One : Held) {
      All.Items.insert(All.Items.end(), One.Items.begin(), One.Items.end());
      for (auto& Records : One.Records) All.Records.push_back(std::move(Records));
    }
    std::sort(All.Items.begin(), All.Items.end(), ItemBefore);
    Streams.push_back(std::make_unique<TMemoryStream>(std::move(All)));
  } else {
    for (THeld& One : Held) Streams.push_back(std::make_unique<TMemoryStream>(std::move(One)));
  }
  Held.clear();

  // More streams than are merged at once: the first ones merged into a run first, as many as
  // it takes to leave no more than that.
  const std::size_t Ways = std::max<std::size_t>(2, Limits.MergeWays);
  while (Streams.size() > Ways) {
    const std::size_t Taken = std::min(Ways, Streams.size() - Ways + 1);
    TStreams Group(std::make_move_iterator(Streams.begin()),
                   std::make_move_iterator(Streams.begin() + static_cast<std::ptrdiff_t>(Taken)));
    Streams.erase(Streams.begin(), Streams.begin() + static_cast<std::ptrdiff_t>(Taken));
    TRunWriter Run(Scratch);
    MergeStreams(Group, Limits.BlockRecords, Run);
    Streams.push_back(Run.Stream());
  }

  TBlockWriter Out(Write, Limits.BlockRecords);
  TGrouper Grouper(Keep, Summary, Out);
  MergeStreams(Streams, Limits.BlockRecords, Grouper);
  Grouper.Close();
  for (const THistoryRecord& Record : NotFinite.Images()) {
    Out.Append(Record);
    Out.Seal();
  }
  Summary.NotFinite = NotFinite.Size();
  Out.Flush();
  Summary.Written = Out.Count();
  return Summary;
}

}  // namespace merge
