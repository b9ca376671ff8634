/*
 * Runner entry point; runnerMain does all the work.
 */
#include "runner/runnermain.h"

int main(int argc, char **argv)
{
    return runnerMain(argc, argv);
}
