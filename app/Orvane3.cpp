// Orvane3's start. The method engine is in place; the main window comes next.
#include <cstdio>

int main()
{
    std::puts("Orvane 3.3: the method engine is built; the main window is not there yet.");
    return 0;
}
