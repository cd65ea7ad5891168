#include "src/platform/console/screen_model.hpp"

#include <algorithm>

namespace tarquell {

namespace {
constexpr std::uint8_t cursorLeft = 29;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t bell = 7;
}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::setColour(int foreground, int background) {
    foreground_ = foreground & 15;
    background_ = background & 7;
}

void ScreenModel::write(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == cursorLeft) {
            wrapPending_ = false;
            cursorColumn_ = std::max(1, cursorColumn_ - 1);
        } else if (byte == carriageReturn) {
            lineEnd();
        } else if (byte != bell) {
            putGlyph(byte);
        }
    }
}

void ScreenModel::putGlyph(std::uint8_t character) {
    if (wrapPending_) lineEnd();
    cells_[index(cursorRow_, cursorColumn_)] = inCurrentColours(character);
    if (cursorColumn_ == columns) {
        wrapPending_ = true;
    } else {
        ++cursorColumn_;
    }
}

void ScreenModel::lineEnd() {
    wrapPending_ = false;
    cursorColumn_ = 1;
    if (cursorRow_ == scrollBottom_) {
        scrollUp();
    } else if (cursorRow_ < rows) {
        ++cursorRow_;
    }
}

void ScreenModel::scrollUp() {
    auto first = cells_.begin() + index(scrollTop_, 1);
    auto bottomRow = cells_.begin() + index(scrollBottom_, 1);
    std::copy(first + columns, bottomRow + columns, first);
    std::fill(bottomRow, bottomRow + columns, inCurrentColours(' '));
}

void ScreenModel::advanceToColumn(int column) {
    column = std::clamp(column, 1, columns);
    if (cursorColumn_ > column) lineEnd();
    wrapPending_ = false;
    while (cursorColumn_ < column) putGlyph(' ');
}

void ScreenModel::moveCursor(int row, int column) {
    wrapPending_ = false;
    cursorRow_ = std::clamp(row, 1, rows);
    cursorColumn_ = std::clamp(column, 1, columns);
}

void ScreenModel::setScrollRegion(int top, int bottom) {
    scrollTop_ = std::clamp(top, 1, rows);
    scrollBottom_ = std::clamp(bottom, scrollTop_, rows);
    moveCursor(scrollTop_, 1);
}

void ScreenModel::clearRegion() {
    std::fill(cells_.begin() + index(scrollTop_, 1), cells_.begin() + index(scrollBottom_, 1) + columns,
              inCurrentColours(' '));
    moveCursor(scrollTop_, 1);
}

std::string ScreenModel::rowText(int row) const {
    std::string text;
    text.reserve(columns);
    for (int column = 1; column <= columns; ++column) text += static_cast<char>(cell(row, column).character);
    return text;
}

std::string ScreenModel::trimmedRowText(int row) const {
    std::string text = rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ScreenModel::text() const {
    std::string text;
    for (int row = 1; row <= rows; ++row) text += trimmedRowText(row) + "\n";
    return text;
}

Cell ScreenModel::inCurrentColours(std::uint8_t character) const {
    return Cell{character, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
}

}  // namespace tarquell
