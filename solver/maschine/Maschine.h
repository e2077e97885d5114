// What the machine gives the engines: its memory, as the kernel, the control group and the
// process's limits allow it, and its processors. The engines' default budgets and thread counts
// come from here alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace einsiedler {

// The memory limits that bear on this process, each read where the system keeps it.
struct Speicherlage {
    std::optional<std::size_t> physisch;    // the machine's memory
    std::optional<std::size_t> gruppe;      // the control group's limit, the smallest on the way up
    std::optional<std::size_t> adressraum;  // RLIMIT_AS
};
// Read on every call, but for the control group's limit, which is read once.
Speicherlage SpeicherDerMaschine();

// The memory limit of the process's control group and the groups above it, the smallest, from
// `gruppen`, the text of /proc/self/cgroup, and the groups' files below `wurzel` (where
// /sys/fs/cgroup is mounted); std::nullopt without one. Knows both the unified hierarchy
// (memory.max) and the older one (memory/…/memory.limit_in_bytes).
std::optional<std::size_t> GruppenGrenze(const std::filesystem::path& wurzel,
                                         std::string_view gruppen);

// The memory this process may use: the smallest of the physical memory, its address-space limit
// and its container's memory limit.
std::size_t NutzbarerSpeicher();
// Half of it: the default budget of the count by layers and the statistics.
std::size_t SchichtSpeicher();
// The default budget of the fast search's table: a quarter of the physical memory or of the
// control group's limit, whichever is less, at most 4 GiB, and at most half the address space
// the process may take.
std::size_t StandardSpeicher();

// The processors this thread may run on.
int AlleFaeden();
// The same, at most 8: the default of the table search's threads.
int StandardFaeden();

}  // namespace einsiedler
