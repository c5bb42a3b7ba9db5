// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's small dialogs: a form of fields over OK and Cancel, Cancel
// reading "Annuler" under the French interface.

class QDialog;
class QFormLayout;

namespace orvalin::shell {

// Lays form out in dialog above its OK and Cancel buttons, which accept and reject it.
void layOutFormDialog(QDialog& dialog, QFormLayout* form, bool french);

}  // namespace orvalin::shell
