// The whole number k at which a desktop program shows the viewer's 663 x 506 picture: every
// picture pixel a block of k x k device pixels, never smoothed. The viewer itself knows nothing
// of k; a home shows its screen buffer enlarged and hands it input positions divided by k.
#pragma once

constexpr int FEWEST_SCALE = 1;
constexpr int MOST_SCALE = 8;

// A desktop's scale given as dots per inch (96 is 100 %): rounded to the nearest whole number,
// halves up (120 -> 1, 144 -> 2, 168 -> 2, 240 -> 3), and kept from 1 to 8.
constexpr int scale_from_dpi(int dpi) {
    const int k = dpi > 0 ? (2 * dpi + 96) / 192 : FEWEST_SCALE;
    return k < FEWEST_SCALE ? FEWEST_SCALE : k > MOST_SCALE ? MOST_SCALE : k;
}

// The picture position that a device position falls on: the block it lies in, so that the
// device pixels just left of or above the window fall outside it, as at k = 1.
constexpr int picture_position(int device, int k) {
    return device >= 0 ? device / k : -((-device + k - 1) / k);
}
