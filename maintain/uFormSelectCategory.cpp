#include "uFormSelectCategory.h"

TformSelectCategory* formSelectCategory = nullptr;

TformSelectCategory::TformSelectCategory(QWidget* parent) : QDialog(parent)
{
    formSelectCategory = this;
    setObjectName("formSelectCategory");
    setWindowTitle("Select Category");
}

TformSelectCategory::~TformSelectCategory()
{
    if (formSelectCategory == this)
        formSelectCategory = nullptr;
}
