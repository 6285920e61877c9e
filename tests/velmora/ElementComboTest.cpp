/*
 * Checks that FillElementCombo replaces any items already in the combo with the 79 elements from
 * 1H to 79Au as plain text, with no icons or data, and makes 29Cu the current item.
 */
#include "apps/velmora/app/ElementCombo.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {
namespace ElementComboTestFile {

TEST(ElementCombo, ListsHydrogenToGoldWithCopperSelected)
{
    QComboBox combo;
    combo.addItem("left over");
    FillElementCombo(combo);
    ASSERT_EQ(combo.count(), 79);
    EXPECT_EQ(combo.itemText(0).toStdString(), "1H");
    EXPECT_EQ(combo.itemText(25).toStdString(), "26Fe");
    EXPECT_EQ(combo.itemText(78).toStdString(), "79Au");
    // Item i holds atomic number i + 1, so index 28 is copper.
    EXPECT_EQ(combo.currentIndex(), 28);
    EXPECT_EQ(combo.currentText().toStdString(), "29Cu");
    EXPECT_TRUE(combo.itemIcon(0).isNull());
    EXPECT_FALSE(combo.itemData(0).isValid());
}

}  // namespace ElementComboTestFile
}  // namespace
