// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextViewer.h"

namespace orvalin::platform {

namespace {
// Keeps one process-wide viewer pointer that falls back to the null viewer, so callers need no
// null check.
NullTextViewer g_null;
TextViewer* g_viewer = &g_null;
}  // namespace

TextViewer& textViewer() { return *g_viewer; }

void setTextViewer(TextViewer* viewer) { g_viewer = viewer ? viewer : &g_null; }

ScopedTextViewer::ScopedTextViewer(TextViewer& viewer) : previous_(g_viewer) { g_viewer = &viewer; }
// Nested scopes must end in reverse order.
ScopedTextViewer::~ScopedTextViewer() { g_viewer = previous_; }

}  // namespace orvalin::platform
