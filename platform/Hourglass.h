// The hourglass over long work: the busy cursor shows for as long as the guard lives, however
// the work ends. Guards nest; without a window system it does nothing.
#pragma once

class THourglass {
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

    // How many guards are alive, for tests.
    static int Depth();

private:
    bool Shown = false;
};
