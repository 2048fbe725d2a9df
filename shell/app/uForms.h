#pragma once
// Creates the program's eleven forms in their fixed order, and destroys them.
void CreateForms();
void DestroyForms();
