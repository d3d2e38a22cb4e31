/*
 * Hands the command line to client_main and exits with its result.
 */
#include "client/app.hpp"

int main(int argc, char** argv) {
    return qnr::client::client_main(argc, argv);
}
