// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cell line and the writer signatures the layout engine works with.
//
// Cells and the word-wrap copy belong to the cell-line helpers; until those
// are in the tree, the interim versions below stand in with the same
// behaviour and are swapped for them without touching the engine.

#include "sgml/interimcells.h"

namespace orvalin::sgml {

using interim::Cell;
using interim::LabelWriter;
using interim::LineWriter;
using interim::ParaKindRecord;
using interim::queryOnlyWriter;
using interim::wrapCellsInto;

}  // namespace orvalin::sgml
