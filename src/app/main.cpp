/*
 * Starts the program through run_main_guarded, whose result becomes the exit status.
 */
#include "app/app_main.h"
#include "app_rom_digest.h"

int main(int argc, char** argv) { return pn::run_main_guarded(argc, argv, PELLORAN_APP_ROM_DIGEST); }
