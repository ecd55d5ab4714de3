#pragma once
// Wheels report 120 units per notch; touchpads and high-resolution wheels send a fraction of
// that at a time, which must add up instead of being dropped.

namespace pm {

class WheelNotches {
public:
    static constexpr int kNotch = 120;
    static constexpr int kLimit = 100 * kNotch; // no turn of a real wheel is larger

    // Adds one turn; returns the whole notches completed (positive: away from the user).
    // Turning back starts counting afresh, so a reversal answers at once.
    int add(int delta) {
        delta = delta < -kLimit ? -kLimit : delta > kLimit ? kLimit : delta;
        if ((delta > 0 && rest_ < 0) || (delta < 0 && rest_ > 0))
            rest_ = 0;
        rest_ += delta;
        const int notches = rest_ / kNotch;
        rest_ -= notches * kNotch;
        return notches;
    }

private:
    int rest_ = 0;
};

} // namespace pm
