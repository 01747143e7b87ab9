#pragma once
// The cascade filter: its stage, its run and its block edges, behind one contract for every
// path (CascadePathChoice.h; one wavefront, CascadeWavefront.h, compiled for each instruction
// set): each gives the same bits as the plain stage-by-stage evaluation (CascadeReference.h).
//
// What a run computes, for each channel c and each stage s = 0 .. count - 1 in turn, from
// rest: y[0] = y[1] = 0 and, for k = 2 .. n - 1,
//   y[k] = a2*x[k-2] + a1*x[k-1] + a0*x[k] - b2*y[k-2] - b1*y[k-1]
// evaluated left to right in double precision (no reassociation, no fused multiply-add),
// x being the channel's input for stage 0 and the previous stage's y after it. The last
// stage's y is clipped once by the output format's clip (ClipSample, WaveFormat.h: the top,
// then the bottom; NaN passes) and stored in out[c][0 .. n - 1]. With count 0 every result
// is 0.
//
// The paths differ only in how they schedule that work. All of them run the independent
// recursions side by side: the channels, and the stages as a wavefront (stage s works on a
// sample a few steps behind stage s - 1, so that no stage waits for the one before it in
// the same step). The state is a few doubles per stage; nothing of size n is allocated.
//
// A wave may also be filtered in blocks (FilterBlock) with the recursion's state carried
// from one block to the next: any split of a wave into blocks, of any sizes (0 included),
// gives exactly the bits of the whole run from rest.
//
// A run may use a second thread of its own (the two-thread paths), which has ended when the
// call returns; to the caller every call is synchronous. Which path runs is the caller's
// (CascadePathChoice.h): named in each call, or chosen through the options given.

#include "Biquad.h"
#include "Cascade.h"
#include "CascadePathChoice.h"
#include "CascadeState.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

namespace kestrin {

// The most sections a run takes, as the count's type.
inline constexpr int kCascadeSections = static_cast<int>(Cascade::kMaxSections);

// The sections a run takes, held by value (so that a job can be kept and copied): sections
// 0 .. count - 1 of stages, count 0 .. Cascade::kMaxSections. No clip: that is the output
// format's, given with the run (CascadeJob::limit).
struct CascadeCoefficients {
    Biquad stages[Cascade::kMaxSections] = {};
    int count = 0;

    std::span<const Biquad> Sections() const {
        return {stages, static_cast<std::size_t>(std::clamp(count, 0, kCascadeSections))};
    }
    // Takes the first Cascade::kMaxSections of sections.
    static CascadeCoefficients Of(std::span<const Biquad> sections) {
        CascadeCoefficients c;
        const std::size_t taken = std::min(sections.size(), Cascade::kMaxSections);
        c.count = static_cast<int>(taken);
        std::copy_n(sections.begin(), taken, c.stages);
        return c;
    }
};

// One run: the sections, the clip of the output format after the last one (ClipSample,
// WaveFormat.h; +infinity clips nothing) and the samples of 1 .. kCascadeChannels channels.
// For a block (FilterBlock), in and out hold that block's n frames. out may be in
// (filtering in place); otherwise the arrays must not overlap.
inline constexpr int kCascadeChannels = CascadeState::kChannels;
struct CascadeJob : CascadeCoefficients {
    double limit = std::numeric_limits<double>::infinity();
    const double* in[kCascadeChannels] = {}; // n samples each
    double* out[kCascadeChannels] = {};      // room for n results each
    std::size_t n = 0;
    int channels =
        2; // 1 .. kCascadeChannels: in[c] -> out[c] (and state channel c) for c < channels
};

// The shortest block for which the two-thread paths start a second thread (with at least
// two stages and more recursions than one register holds); shorter ones, such as what a
// paint draws, stay on the calling thread.
std::size_t CascadeTwoThreadFrames();

// Runs one path on the job, the whole wave from rest. Requires a supported path, count
// 0 .. Cascade::kMaxSections, channels 1 .. kCascadeChannels, and n samples in (and room for
// n in out) for the channels computed. The path's loops take up to eight sections and two
// channels at a time: a longer cascade runs in groups of eight sections one after the other
// (a group's unclipped results in out, the next group filtering them in place), more
// channels in pairs; the order of the sections is the order of the recursion, so the bits
// are those of one section after another.
void RunCascade(CascadePath path, const CascadeJob& job);

// Filters the next job.n frames of a wave: frames state.frames .. state.frames + n - 1,
// whose input is job.in and whose results go to job.out; then moves state on past them.
// Same requirements as RunCascade; the channels computed are those whose state moves.
void RunCascadeBlock(CascadePath path, const CascadeJob& job, CascadeState& state);

// RunCascadeBlock on the path the options select.
void FilterBlock(const CascadeJob& job, CascadeState& state, const CascadeOptions& options = {});

// The whole filtering of a wave from rest as FilterWave does it: the path the options select
// on the channels asked for, except that, with enough stages to make it pay, a second channel of
// nothing but +0.0 (a mono wave) is not run through the cascade sample by sample: from rest
// and with zero input its result repeats after a few samples, so it is computed until it
// does and then copied. On a two-thread path a long wave of two channels and enough stages
// has its channels filtered apart, the second (and its look for silence) on the second
// thread. Same bits either way.
void FilterCascade(const CascadeJob& job, const CascadeOptions& options = {});

// Computes the cascade's result for n inputs of +0.0 into out, when it turns periodic soon
// enough; returns false (out then undefined) when it does not. Exposed for the tests.
bool FilterZeroInput(const CascadeJob& job, double* out);

} // namespace kestrin
