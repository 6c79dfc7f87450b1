/*
 * Passes the command-line arguments to qn_app::run and returns its status.
 */
#include "qn_app/app.hpp"

int main(int argc, char** argv) { return qn_app::run(argc, argv); }
