// The program vireo: start-up, the boot of an image given on the command
// line or the menu, the game loop, the end. Linked into the vireo
// executable and into the tests that run the whole program.
#pragma once

int vireoMain(int argc, char **argv);
