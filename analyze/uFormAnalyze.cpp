#include "uFormAnalyze.h"

TformAnalyze* formAnalyze = nullptr;

TformAnalyze::TformAnalyze(QWidget* parent) : QWidget(parent)
{
    formAnalyze = this;
    setObjectName("formAnalyze");
    setWindowTitle("Analyze");
}

TformAnalyze::~TformAnalyze()
{
    if (formAnalyze == this)
        formAnalyze = nullptr;
}
