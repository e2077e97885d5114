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
    std::optional<std::size_t> frei;        // what the kernel can give now (MemAvailable)
    std::optional<std::size_t> gruppe;      // the control group's limit, the smallest on the way up
    std::optional<std::size_t> gruppeFrei;  // what the control groups leave under their limits
    std::optional<std::size_t> adressraum;  // RLIMIT_AS
};
// Read on every call, but for the control group's limit, which is read once.
Speicherlage SpeicherDerMaschine();

// "MemAvailable" of `meminfo`, the text of /proc/meminfo, in bytes; std::nullopt without it.
std::optional<std::size_t> FreiLaut(std::string_view meminfo);

// The memory limit of the process's control group and the groups above it, the smallest, from
// `gruppen`, the text of /proc/self/cgroup, and the groups' files below `wurzel` (where
// /sys/fs/cgroup is mounted); std::nullopt without one. Knows both the unified hierarchy
// (memory.max) and the older one (memory/…/memory.limit_in_bytes).
std::optional<std::size_t> GruppenGrenze(const std::filesystem::path& wurzel,
                                         std::string_view gruppen);
// What the same groups leave: the smallest, over the groups with a limit, of the limit less
// the group's use (memory.current, or memory.usage_in_bytes in the older hierarchy), its
// inactive file cache, which the kernel drops before it runs short, not counted as use.
std::optional<std::size_t> GruppenFrei(const std::filesystem::path& wurzel,
                                       std::string_view gruppen);

// The memory this process can have now: the least of what the kernel can give, what its
// control groups leave and its address-space limit; the machine's memory when none is known.
std::size_t NutzbarerSpeicher(const Speicherlage& lage);
std::size_t NutzbarerSpeicher();
// The budget of a search: three quarters of what the kernel and the control groups can give
// now, and at most half the address space the process may take. The quarter left is for the
// rest of the desktop, which goes on while a count runs for minutes (a browser or an editor
// grows by hundreds of megabytes, and the file cache the kernel would drop keeps the machine
// fluent); the other half of the address space is the program's code, its threads' stacks and
// the heap's arenas, which take address space beyond the memory they use. The count by layers
// and the statistics take all of it; the fast search's table and its count by layers, which
// race, share it (SucheSchnell).
std::size_t SchichtSpeicher(const Speicherlage& lage);
std::size_t SchichtSpeicher();
// The default budget of a table search: the budget above, at most 4 GiB.
std::size_t StandardSpeicher(const Speicherlage& lage);
std::size_t StandardSpeicher();

// The processors this thread may run on.
int AlleFaeden();
// The same, at most 8: the default of the table search's threads.
int StandardFaeden();

}  // namespace einsiedler
