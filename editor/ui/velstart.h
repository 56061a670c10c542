#pragma once
// The program's start-up: the windows created once, in the order each relies
// on, and destroyed again at the end.
#include <functional>

class QWidget;

// The application's name and icon (no display name: the window systems would
// add it to every window's title); a file-size limit makes writes fail
// instead of ending the process.
void SetUpVelApplication();

// Creates the windows: main window, about box (shown at once as the splash
// window), settings window, encryption dialog, language window (which applies
// the chosen language to them all); then hides the about box.
// Created is told of each window right after its creation.
void CreateVelForms(const std::function<void(QWidget*)>& Created = {});
// Destroys the windows again (the main window owns the others).
void DestroyVelForms();
