// Columns of the report lists sized to what they show: each as wide as its caption and its
// widest cell, the last one taking the room that is left. When the list is too narrow for all
// of them, one column (the file names) gives up room; its cells carry their full text as a
// tooltip, as every cell of these lists does.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace pelmora {

void FitColumns(QTreeWidget* list, int yieldingColumn);
// Each cell's tooltip is its text, except where a tooltip of its own was set (`keepColumn`).
void SetCellTips(QTreeWidgetItem* item, int keepColumn = -1);

}  // namespace pelmora
