// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace reliability {

// "What failed: <the system's text for errno>".
std::string Failed(const std::string& What);

// Runs Body in a forked child and returns the report it gives. A report that starts with
// "skip: " says the machine does not allow what the body needs. The child never returns into
// the test framework: whatever happens, it writes its report to a pipe and ends with _exit.
std::string RunInChild(const std::function<std::string()>& Body);

// In a child: enters a mount namespace of its own, private so that nothing mounted in it shows
// outside and everything goes with the child, and mounts a tmpfs with Options on Where. "" when
// done, otherwise why it could not be done.
std::string MountPrivateTmpfs(const std::string& Where, const std::string& Options);

// In a child: limits the address space to what the process holds now and Extra bytes more. ""
// when done, otherwise why it could not be done.
std::string LimitAddressSpace(std::size_t Extra);

// Sleeps until Time on the steady clock (a moment already past returns at once).
void SleepUntil(std::chrono::steady_clock::time_point Time);

// The descriptors this process has open, ascending.
std::vector<int> OpenDescriptors();

}  // namespace reliability
