// A program of the stand-in Qt 7 (fakeqtcore.cpp): it starts that "Qt" and says so.

#include <cstdio>

extern "C" void fakeQtStart();

int main()
{
    fakeQtStart();
    std::puts("started");
    return 0;
}
