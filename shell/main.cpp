// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

int main() {
    std::puts("Orvalin: the program has no window yet; its main window comes with the application shell.");
    return 0;
}
