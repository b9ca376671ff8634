// A stand-in for the Core library of a Qt major version that Pravik has no hook for, built as
// libQt7Core.so.7: like Qt's own, it calls qt_startup_hook() through the dynamic symbol table
// as its application starts, so that a preloaded definition is the one called.

extern "C" __attribute__((visibility("default"))) void qt_startup_hook()
{
}

extern "C" __attribute__((visibility("default"))) void fakeQtStart()
{
    qt_startup_hook();
    // Returns here, as Qt's set-up does, rather than jumping on: the bootstrap tells the Qt
    // library by the address its call returns to.
    asm volatile("" ::: "memory");
}
