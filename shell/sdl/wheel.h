// SDL's wheel in whole notches, as the viewer takes them: the fractions that precise wheels and
// touchpads give add up until they make a notch, and a flipped wheel (natural scrolling) counts
// the other way.
#pragma once

// Adds a wheel event's movement (SDL's preciseY, positive away from the user unless flipped)
// to the fractions carried from the events before; returns the whole notches now made,
// positive away from the user, and keeps the rest in carry (between -1 and 1).
inline int take_notches(float &carry, float precise_y, bool flipped) {
    carry += flipped ? -precise_y : precise_y;
    int notches = 0;
    while (carry >= 1.0f) {
        carry -= 1.0f;
        ++notches;
    }
    while (carry <= -1.0f) {
        carry += 1.0f;
        --notches;
    }
    return notches;
}
