#pragma once

#include <array>

class QPushButton;
class QStackedWidget;
class QWidget;

// The page buttons in their order along the top.
enum ButtonIndex { Home, Income, Expense, Statistics, About, Help, Settings, Exit };

// What every page of the client area shares: the eight page buttons along the top, each family
// member's name and picture box on the left, and the framed page area.
struct ClientControls {
    std::array<QPushButton*, 8> pageButtons{}; // by ButtonIndex
    QStackedWidget* pages = nullptr;
};
ClientControls PlaceClientControls(QWidget* client);

// Puts each member's picture from sysdata into its box, fitted at the screen's pixel ratio; a
// picture that cannot be read leaves its box empty.
void LoadFamilyPictures(QWidget* client);
