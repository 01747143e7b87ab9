#pragma once
// How the wave writer (CAnalysisState::WriteWave) brings the output up to date while it
// writes it.
//
// When the output of a long wave is owed (a paint filtered only what it draws, or nothing of
// the wave has been filtered yet), the writer settles the debt in blocks of
// OverlapBlockFrames() frames on a thread of its own, and encodes and writes each block on
// the calling thread while the next one is filtered. The blocks are long enough for the
// cascade's two-thread paths, so the road wants three hardware threads; with fewer, for a
// wave of fewer than two blocks, or when the thread cannot be started, the writer settles
// the whole debt first and then writes, as a reader of the whole output does.
//
// Both roads give the same bytes and leave the same state, failures included: whatever
// stops the writing, the output ends settled.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestrin {

// Frames a block of the side-by-side road (a multiple of the cascade's two-thread length).
std::size_t OverlapBlockFrames();

// The hardware threads the writer counts on: the machine's, or the forced count.
unsigned WriterCores();

// Makes the writer count on this many hardware threads (tests, benchmarks: 1 forces the
// one-after-the-other road); nullopt returns to the machine's count. Not thread-safe while a
// wave is written.
void ForceWriterCores(std::optional<unsigned> cores);

// Writes that have taken the side-by-side road since the program started (tests).
std::uint64_t OverlappedWrites();

} // namespace kestrin
