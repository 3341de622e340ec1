/*
 * Program entry: runs vireoMain with the arguments and returns its status.
 */
#include "shell/vireo_main.h"

int main(int argc, char **argv) {
    return vireoMain(argc, argv);
}
