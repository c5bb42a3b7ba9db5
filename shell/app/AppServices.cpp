// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/AppServices.h"

namespace orvalin::shell {

// Fills a template from its id alone: 129 and 132 get an extension, 135 and 136 a filter, the rest
// only the id.
DocTemplate AppServices::makeTemplate(int id) {
    DocTemplate t;
    t.id = id;
    if (id == 129)
        t.extension = ".spp";
    else if (id == 132)
        t.extension = ".prj";
    else if (id == 136)
        t.filter = "*.mas;*.doc";
    else if (id == 135)
        t.filter.assign(1, '*');
    return t;
}

}  // namespace orvalin::shell
