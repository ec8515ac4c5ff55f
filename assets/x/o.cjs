/* Brindlemark skin: a Qt style sheet applied to the main window.
 *
 * The window is laid out at fixed pixel positions, so nothing here may change
 * a control's size: paddings stay small enough for the short buttons ("?",
 * "...") and the 23-pixel text boxes, and frame titles sit above the point
 * where the frames' children begin.
 */

/* Window, frames and option buttons wear the button face. */
QWidget#Form1,
QGroupBox#Frame1, QGroupBox#Frame2, QGroupBox#Frame3, QGroupBox#Frame4,
QRadioButton#Option1, QRadioButton#Option2 {
    background-color: palette(button);
    color: palette(button-text);
}

QGroupBox#Frame2, QGroupBox#Frame3, QGroupBox#Frame4 {
    border: 1px solid #a9b4c2;
    border-radius: 5px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 9px;
    padding: 0 4px;
    color: #1f3f66;
}

/* The inner frame of the save option only groups its two controls. */
QGroupBox#Frame1 {
    border: none;
    margin: 0;
}

QLineEdit:disabled {
    background-color: #eceef1;
    color: #8a8f96;
}

/* Push buttons: light face with a clear edge, a blue hover, a pressed look. */
QPushButton {
    color: palette(button-text);
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #ffffff, stop: 1 #e3e8ee);
    border: 1px solid #8c99a8;
    border-radius: 4px;
    padding: 1px 6px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #f4f9ff, stop: 1 #cfe3f7);
    border-color: #3f7fbf;
}

QPushButton:pressed {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #bcd6f0, stop: 1 #dcebf9);
    border-color: #2f6aa5;
}

QPushButton:focus {
    border: 2px solid #3f7fbf;
    padding: 0px 5px;
}

QPushButton:disabled {
    color: #9aa1a9;
    background-color: #eef0f2;
    border-color: #c3c9d0;
}

/* The run button is the one the user is here for. */
QPushButton#PushButton2 {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #f1fbf1, stop: 1 #cfead0);
    border-color: #5f9a62;
}

QPushButton#PushButton2:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #f7fff7, stop: 1 #b9e2bb);
    border-color: #3d8a41;
}

QPushButton#PushButton2:pressed {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #a8d8ab, stop: 1 #cdebce);
}

QPushButton#PushButton3, QPushButton#PushButton12 {
    padding: 0px;
}

QPushButton#PushButton3:focus, QPushButton#PushButton12:focus {
    padding: 0px;
}

/* Text boxes. The fade-style list keeps the platform's own drawing, which
 * brings its drop-down arrow; only its popup is styled. */
QLineEdit {
    background-color: #ffffff;
    color: #000000;
    border: 1px solid #8c99a8;
    border-radius: 3px;
    padding: 0px 4px;
    selection-background-color: #3f7fbf;
    selection-color: #ffffff;
}

QLineEdit:focus {
    border-color: #3f7fbf;
}

QComboBox QAbstractItemView {
    background-color: #ffffff;
    color: #000000;
    border: 1px solid #8c99a8;
    selection-background-color: #3f7fbf;
    selection-color: #ffffff;
}

/* The file list. */
QTreeView#ListView1 {
    background-color: #ffffff;
    alternate-background-color: #f3f6fa;
    color: #000000;
    border: 1px solid #8c99a8;
    border-radius: 3px;
    selection-background-color: #3f7fbf;
    selection-color: #ffffff;
}

QTreeView#ListView1 QHeaderView::section {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #ffffff, stop: 1 #e3e8ee);
    color: palette(button-text);
    border: none;
    border-right: 1px solid #c3cbd5;
    border-bottom: 1px solid #a9b4c2;
    padding: 2px 6px;
}

/* The bar's caption stays readable over the filled part: the fill is light. */
QProgressBar#ProgressBar1 {
    background-color: #ffffff;
    color: palette(button-text);
    border: 1px solid #8c99a8;
    border-radius: 4px;
    text-align: center;
}

QProgressBar#ProgressBar1::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #c9e6ff, stop: 1 #8ec3ee);
    border-radius: 3px;
    margin: 1px;
}

QToolTip {
    background-color: #fffbe6;
    color: #000000;
    border: 1px solid #a9a07a;
    padding: 2px;
}
