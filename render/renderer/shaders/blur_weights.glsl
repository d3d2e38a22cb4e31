// One side of the 11-tap Gaussian (sigma 1.6 texels), not normalised.
const float weights[6] = float[](1.0, 0.8225776, 0.45783338, 0.17242163, 0.043936942,
                                 0.0075756805);
