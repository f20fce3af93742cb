#pragma once
// Whether each control's text fits the room the control has, checked right
// after the control is drawn. Nothing is recorded unless a check is running
// (the launcher's layout tests run one over every tab, size and language).
#include <string>
#include <vector>

namespace pn {

struct FitProblem {
    std::string text;
    float need = 0;  // pixels the text needs
    float room = 0;  // pixels it has
};

// Starts recording into `sink`; null stops.
void record_fit_problems(std::vector<FitProblem>* sink);
// After a framed control (button, combo box): its text (up to "##") with the
// frame padding and `extra` (a combo's arrow) fits its width, and the control
// lies in the visible part of its window.
void check_fit_framed(const char* text, float extra = 0);
// A text that must fit `room` pixels (a table's column).
void check_fit_width(const char* text, float room);
// A part of `need` pixels that must fit `room` (a row of controls, a column).
void check_fit_length(const char* text, float need, float room);
// After a text or a checkbox: it lies in the visible part of its window.
void check_fit_inside(const char* text);

}  // namespace pn
