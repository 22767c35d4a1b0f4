// MakeList: a combo box named for the settings binding and the tests, filled from one of the
// engine's fixed option lists; SelectIndex: the list index a setting names.
#pragma once

#include <QComboBox>
#include <QString>

#include <array>
#include <string_view>

namespace pelmora {

template <size_t N>
QComboBox* MakeList(const char* name, const std::array<std::string_view, N>& items) {
  auto* list = new QComboBox;
  list->setObjectName(name);
  for (std::string_view item : items)
    list->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  return list;
}

// An index outside the list leaves it without a selection.
inline void SelectIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace pelmora
