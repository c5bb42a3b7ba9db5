// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/interimcells.h"

namespace orvalin::sgml::interim {

namespace {
// Moves cells from a source run into a line of limited room, breaking at blanks. A caller wrapping
// a long run repeats wrapCellsInto with the updated start until it returns 1, setting limit afresh
// each time because the call overwrites it.
bool isBreak(unsigned char c) {
    return c == 0x20 || c == 0xFA;
}
}  // namespace

int queryOnlyWriter(int code, unsigned char*, int, int, int) {
    if (code >= 'n')
        return code == 'o' ? 1 : 0;
    return 1;
}

int wrapCellsInto(const Cell* src, int* start, int last, Cell* dst, int index, int* limit, int cut) {
    int s = *start;
    int e;
    if (last - s <= *limit - index) {
        e = last;
    } else {
        // More remains than fits, so e is below last and reading e + 1 stays inside the source.
        e = s + (*limit - index);
        if (!(isBreak(src[e + 1].ch) || isBreak(src[e].ch))) {
            int found = -1;
            for (int i = e - 1; i > s; --i) {
                if (isBreak(src[i].ch)) {
                    found = i;
                    break;
                }
            }
            // With no blank and no cut, e becomes s - 1, so n is 0 and start does not advance.
            if (found >= 0)
                e = found;
            else
                e = cut ? s + (*limit - index) : s - 1;
        }
    }
    int n = e - s + 1;
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; ++i)
        dst[index + i] = src[s + i];
    *limit = index + n - 1;
    if (e >= last)
        return 1;
    if (n > 0)
        *start = e + 1;
    return 0;
}

}  // namespace orvalin::sgml::interim
