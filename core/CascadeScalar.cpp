#include "CascadePaths.h"

// The portable path: the same wavefront in plain C++, compiled for no particular
// instruction set, one recursion a register (two channels side by side for a lone stage).
#define KESTRIN_SIMD
#define KESTRIN_SIMD_INLINE __attribute__((always_inline)) inline
#define KESTRIN_SIMD_NS portable
#include "CascadeWavefront.h"

namespace kestrin::detail {
namespace portable {

// With one lane a register, stage s works on frame t - s at step t. Running the stages of a
// step from the last to the first lets stage s read stage s - 1's newest output before
// stage s - 1 replaces it, so every stage of a step is independent of the others and the
// processor can overlap them, where a sample pushed through all stages in turn would make
// each stage wait for the one before it.
//
// Two channels side by side hide the latency of a lone stage; with more stages the stages
// already do, and the state of both channels no longer fits in registers: each channel then
// runs on its own.
struct Widths {
    template <int C, int K> using Width = TRegister<C, LaneOrder::GroupMajor, 3>;
    static constexpr bool Together(int count) { return count == 1; }
};

} // namespace portable

const CascadeKernelTable& PortableKernels() {
    return portable::kKernels<portable::Widths>;
}

} // namespace kestrin::detail
