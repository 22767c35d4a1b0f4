/*
 * Sizes report-list columns to their content and sets each cell's tooltip to its text. FitColumns
 * takes each column's wider size hint, of cell or caption, and shrinks one column when the widths
 * overflow the viewport.
 */
#include "app/list_columns.h"

#include <algorithm>
#include <vector>

#include <QHeaderView>
#include <QTreeWidget>

namespace pelmora {

void FitColumns(QTreeWidget* list, int yieldingColumn) {
  QHeaderView* header = list->header();
  const int count = list->columnCount();
  if (count == 0) return;
  std::vector<int> wanted(static_cast<size_t>(count));
  int total = 0;
  for (int column = 0; column < count; ++column) {
    wanted[column] =
        std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column),
                 header->sectionSizeHint(column));
    total += wanted[column];
  }
  const int room = list->viewport()->width();
  if (total > room && yieldingColumn >= 0 && yieldingColumn < count) {
    // The yielding column gives up the overflow, but never below the smaller of its wanted width
    // and its caption's hint. For example, with wanted 300, caption 80, total 700 and room 500, it
    // becomes max(80, 100) = 100.
    const int floor = std::min(wanted[yieldingColumn], header->sectionSizeHint(yieldingColumn));
    wanted[yieldingColumn] = std::max(floor, wanted[yieldingColumn] - (total - room));
  }
  header->setStretchLastSection(true);
  // The last column's own size is what it keeps at least when it stretches over the rest.
  for (int column = 0; column < count; ++column) header->resizeSection(column, wanted[column]);
}

void SetCellTips(QTreeWidgetItem* item, int keepColumn) {
  for (int column = 0; column < item->columnCount(); ++column)
    if (column != keepColumn) item->setToolTip(column, item->text(column));
}

}  // namespace pelmora
