// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/StoreServices.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"

namespace orvalin::store {

namespace {
// Tells the user how many sections were reset, in an information box: the count replaces %1 in the
// numbered string, or follows it in parentheses when the string has no %1, so it is shown either
// way.
constexpr int kSectionsResetString = 202;
}

void MessageSinkStoreNotices::sectionsResetAtLoad(int count) {
    const std::string number = std::to_string(count);
    std::string text = platform::numberedStrings().text(kSectionsResetString);
    if (text.find("%1") != std::string::npos)
        text = platform::fillInserts(text, {number});
    else
        text += " (" + number + ")";
    platform::MessageBoxRequest box;
    box.text = text;
    box.icon = platform::MsgIcon::Information;
    platform::messageSink().messageBox(box);
}

}  // namespace orvalin::store
