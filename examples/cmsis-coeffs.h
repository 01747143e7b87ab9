/* scipy.signal.cheby1(4, 1, 200, 'high', output='sos', fs=48000) for
   arm_biquad_cascade_df1_f32: {b0, b1, b2, a1, a2} per stage, a1 and a2 negated */
#define NUM_STAGES 2
static const float32_t coeffs[5 * NUM_STAGES] = {
    0.860129772f, -1.72025954f, 0.860129772f, 1.93645764f, -0.93883452f,
    1.0f, -2.0f, 1.0f, 1.99192999f, -0.992622147f,
};
