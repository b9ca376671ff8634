/*
 * Server entry point; serverMain does all the work.
 */
#include "server/servermain.h"

int main(int argc, char **argv)
{
    return Pravik::serverMain(argc, argv);
}
