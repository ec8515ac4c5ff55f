/* Brindlemark skin: a Qt style sheet applied to the main window.
 *
 * Every colour is a palette role, so the window follows the desktop's light
 * or dark theme (or qt6ct's). Gradients run between two roles of the same
 * family (light to button, midlight to mid), which keeps the caption's
 * contrast with the button face whatever the palette.
 *
 * The window is laid out at fixed pixel positions, so nothing here may change
 * a control's size: paddings stay small enough for the short buttons ("?",
 * "...") and the 23-pixel text boxes, and frame titles sit above the point
 * where the frames' children begin.
 */

/* Window, frames and option buttons wear the button face. */
QWidget#Form1,
QGroupBox#Frame1, QGroupBox#Frame2, QGroupBox#Frame3, QGroupBox#Frame4,
QRadioButton#Option1, QRadioButton#Option2, QCheckBox#Check1, QCheckBox#Check2 {
    background-color: palette(button);
    color: palette(button-text);
}

QGroupBox#Frame2, QGroupBox#Frame3, QGroupBox#Frame4 {
    border: 1px solid palette(mid);
    border-radius: 5px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 9px;
    padding: 0 4px;
    color: palette(button-text);
    background-color: palette(button);
}

/* The inner frame of the save option only groups its two controls. */
QGroupBox#Frame1 {
    border: none;
    margin: 0;
}

/* Push buttons: a face from the palette with a clear edge, the highlight
 * colour on hover and focus, a sunken look when pressed. */
QPushButton {
    color: palette(button-text);
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 palette(midlight), stop: 1 palette(button));
    border: 1px solid palette(dark);
    border-radius: 4px;
    padding: 1px 6px;
}

QPushButton:hover {
    border-color: palette(highlight);
}

QPushButton:pressed {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 palette(button), stop: 1 palette(midlight));
    border-color: palette(highlight);
}

QPushButton:focus {
    border: 2px solid palette(highlight);
    padding: 0px 5px;
}

/* A disabled widget's palette is its disabled group, whose text colours the
 * window keeps readable on these faces. */
QPushButton:disabled {
    color: palette(button-text);
    background-color: palette(button);
    border-color: palette(mid);
}

/* The run button is the one the user is here for: a heavier edge. */
QPushButton#PushButton2 {
    border: 2px solid palette(highlight);
    padding: 0px 5px;
}

QPushButton#PushButton3, QPushButton#PushButton12,
QPushButton#PushButton3:focus, QPushButton#PushButton12:focus {
    padding: 0px;
}

/* Text boxes. The fade-style list keeps the platform's own drawing, which
 * brings its drop-down arrow; only its popup is styled. */
QLineEdit {
    background-color: palette(base);
    color: palette(text);
    border: 1px solid palette(dark);
    border-radius: 3px;
    padding: 0px 4px;
    selection-background-color: palette(highlight);
    selection-color: palette(highlighted-text);
}

QLineEdit:focus {
    border-color: palette(highlight);
}

QLineEdit:disabled {
    background-color: palette(button);
    color: palette(text);
}

QComboBox QAbstractItemView {
    background-color: palette(base);
    color: palette(text);
    border: 1px solid palette(dark);
    selection-background-color: palette(highlight);
    selection-color: palette(highlighted-text);
}

/* The file list. */
QTreeView#ListView1 {
    background-color: palette(base);
    alternate-background-color: palette(alternate-base);
    color: palette(text);
    border: 1px solid palette(dark);
    border-radius: 3px;
    selection-background-color: palette(highlight);
    selection-color: palette(highlighted-text);
}

QTreeView#ListView1 QHeaderView::section {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 palette(midlight), stop: 1 palette(button));
    color: palette(button-text);
    border: none;
    border-right: 1px solid palette(mid);
    border-bottom: 1px solid palette(dark);
    padding: 2px 6px;
}

/* The bar draws its fill and its caption itself, in colours it keeps
 * readable on each other and on the empty bar. */
QProgressBar#ProgressBar1 {
    background-color: palette(base);
    color: palette(text);
    border: 1px solid palette(dark);
    border-radius: 4px;
    text-align: center;
}
