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
// stage's y is clipped once, v > limit -> limit, then v < -limit -> -limit (NaN passes), and
// stored in out[c][0 .. n - 1]. With count 0 every result is 0.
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

#include "CascadePathChoice.h"
#include "CascadeState.h"

#include <cstddef>

namespace kestrin {

// One stage's coefficients and its difference equation, the one place it is written:
//   y[k] = a2*x[k-2] + a1*x[k-1] + a0*x[k] - b2*y[k-2] - b1*y[k-1],
// evaluated left to right in double precision. Every path, the plain reference of the tests
// and the benchmarks' straightforward loop evaluate a step through Output().
struct CascadeStage {
    double a0, a1, a2, b1, b2;

    // x is x[k], x1 x[k-1], x2 x[k-2]; y1 y[k-1], y2 y[k-2].
    double Output(double x, double x1, double x2, double y1, double y2) const {
        return a2 * x2 + a1 * x1 + a0 * x - b2 * y2 - b1 * y1;
    }
};

// The single clip after the last stage: first the top, then the bottom; NaN fails both
// tests and passes.
inline double ClipOnce(double v, double limit) {
    if (v > limit) {
        v = limit;
    }
    if (v < -limit) {
        v = -limit;
    }
    return v;
}

// The cascade itself: the stages in use and the clip after the last one.
struct CascadeCoefficients {
    CascadeStage stages[8] = {};
    int count = 0;      // stages in use, 0 .. 8
    double limit = 0.0; // the clip's full scale; +infinity clips nothing
};

// One run: a cascade and the samples it filters. For a block (FilterBlock), in and out hold
// that block's n frames. out may be in (filtering in place); otherwise the arrays must not
// overlap.
struct CascadeJob : CascadeCoefficients {
    const double* in[2] = {nullptr, nullptr}; // n samples each
    double* out[2] = {nullptr, nullptr};      // room for n results each
    std::size_t n = 0;
    int channels = 2; // 1: only in[0] -> out[0] is computed (and state channel 0); 2: both
};

// The shortest block for which the two-thread paths start a second thread (with at least
// two stages and more recursions than one register holds); shorter ones, such as what a
// paint draws, stay on the calling thread.
std::size_t CascadeTwoThreadFrames();

// Runs one path on the job, the whole wave from rest. Requires a supported path, count
// 0 .. 8, channels 1 or 2, and n samples in (and room for n in out) for the channels
// computed.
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
