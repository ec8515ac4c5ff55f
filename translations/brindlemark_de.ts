<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BatchRun</name>
    <message>
        <source>Processing: </source>
        <translation>Verarbeite: </translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Processing %1 of %2: %3</source>
        <translation>Verarbeite %1 von %2: %3</translation>
    </message>
    <message>
        <source>1 file failed:</source>
        <translation>1 Datei fehlgeschlagen:</translation>
    </message>
    <message>
        <source>%1 files failed:</source>
        <translation>%1 Dateien fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Warnings:</source>
        <translation>Warnungen:</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <source>No file was faded.</source>
        <translation>Keine Datei wurde ausgeblendet.</translation>
    </message>
    <message>
        <source>1 file faded:</source>
        <translation>1 Datei ausgeblendet:</translation>
    </message>
    <message>
        <source>%1 files faded:</source>
        <translation>%1 Dateien ausgeblendet:</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird angehalten...</translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Der Ordner existiert nicht. Bitte einen anderen Ordner wählen.</translation>
    </message>
</context>
<context>
    <name>Convert</name>
    <message>
        <source>Type mismatch</source>
        <translation>Typen unverträglich</translation>
    </message>
    <message>
        <source>Overflow</source>
        <translation>Überlauf</translation>
    </message>
    <message>
        <source>Must be numeric.</source>
        <translation>Muss eine Zahl sein.</translation>
    </message>
    <message>
        <source>Must be greater than zero.</source>
        <translation>Muss größer als null sein.</translation>
    </message>
    <message>
        <source>Must be 32767 or less.</source>
        <translation>Darf höchstens 32767 sein.</translation>
    </message>
</context>
<context>
    <name>ErrorReport</name>
    <message>
        <source>at line %1</source>
        <translation>in Zeile %1</translation>
    </message>
    <message>
        <source>Please email screenshot of this message to %1</source>
        <translation>Bitte senden Sie ein Bildschirmfoto dieser Meldung an %1</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
</context>
<context>
    <name>FadeStyles</name>
    <message>
        <source>Quarter Sine Wave</source>
        <translation>Viertel-Sinuswelle</translation>
    </message>
    <message>
        <source>Triangular</source>
        <translation>Dreieck (linear)</translation>
    </message>
    <message>
        <source>Half Sine Wave</source>
        <translation>Halbe Sinuswelle</translation>
    </message>
    <message>
        <source>Inverted Parabola</source>
        <translation>Umgekehrte Parabel</translation>
    </message>
    <message>
        <source>Logarithmic</source>
        <translation>Logarithmisch</translation>
    </message>
</context>
<context>
    <name>FileAttributes</name>
    <message>
        <source>Path not found</source>
        <translation>Pfad nicht gefunden</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>MP3 File(s)</source>
        <translation>MP3-Datei(en)</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Dateien hierher ziehen. Doppelklick auf einen Eintrag entfernt ihn. Die Linie | nach rechts aus dem Fenster ziehen, um ganze Namen zu sehen.</translation>
    </message>
    <message>
        <source>Preview Fade…</source>
        <translation>Ausblendung anhören…</translation>
    </message>
    <message>
        <source>Open Containing Folder</source>
        <translation>Enthaltenden Ordner öffnen</translation>
    </message>
    <message>
        <source>Remove From List</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Add MP3 File(s)</source>
        <translation>MP3-Datei(en) hinzufügen</translation>
    </message>
    <message>
        <source>Add All MP3 File(s) In Folder</source>
        <translation>Alle MP3s eines Ordners</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <source>Start Fade Out This Number Of Seconds From End Of Song</source>
        <translation>So viele Sekunden vor dem Songende mit dem Ausblenden beginnen</translation>
    </message>
    <message>
        <source>Fade Style</source>
        <translation>Ausblendkurve</translation>
    </message>
    <message>
        <source>Fade without re-encoding</source>
        <translation>Ohne Neukodierung</translation>
    </message>
    <message>
        <source>Lowers the gain of the last MP3 frames in 1.5 dB steps instead of encoding the song again: instant, and the copy keeps the source&apos;s format, quality and tags. Works on MPEG Layer III files only.</source>
        <translation>Senkt die Verstärkung der letzten MP3-Frames in Schritten von 1,5 dB, statt den Song neu zu kodieren: sofort fertig, und die Kopie behält Format, Qualität und Tags der Quelle. Nur für MPEG-Layer-III-Dateien.</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Save results to this folder:</source>
        <translation>Ergebnisse in diesem Ordner speichern:</translation>
    </message>
    <message>
        <source>Save results in folder of original file</source>
        <translation>Ergebnisse im Ordner der Originaldatei speichern</translation>
    </message>
    <message>
        <source>Start Fading</source>
        <translation>Ausblenden starten</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Help: %1</source>
        <translation>Hilfe: %1</translation>
    </message>
    <message>
        <source>Choose the folder to save results to</source>
        <translation>Ordner für die Ergebnisse wählen</translation>
    </message>
    <message>
        <source>Invalid picture: %1</source>
        <translation>Ungültiges Bild: %1</translation>
    </message>
    <message>
        <source>Invalid property value</source>
        <translation>Ungültiger Eigenschaftswert</translation>
    </message>
    <message>
        <source>The skin file is damaged: %1</source>
        <translation>Die Skin-Datei ist beschädigt: %1</translation>
    </message>
    <message>
        <source>Your settings could not be saved: %1</source>
        <translation>Ihre Einstellungen konnten nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>If you have an MP3 file that is 3:43 minutes long and you enter &apos;5&apos; here then the fade out process will start at 3:38 and end at 3:43.</source>
        <translation>Ist eine MP3-Datei 3:43 Minuten lang und Sie geben hier &apos;5&apos; ein, dann beginnt das Ausblenden bei 3:38 und endet bei 3:43.</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte einen Ordner wählen:</translation>
    </message>
    <message>
        <source>Stop Fading</source>
        <translation>Ausblenden anhalten</translation>
    </message>
    <message>
        <source>1 file faded</source>
        <translation>1 Datei ausgeblendet</translation>
    </message>
    <message>
        <source>%1 files faded</source>
        <translation>%1 Dateien ausgeblendet</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Fading stopped</source>
        <translation>Ausblenden angehalten</translation>
    </message>
    <message>
        <source>Fading finished</source>
        <translation>Ausblenden fertig</translation>
    </message>
    <message>
        <source>Stop fading?</source>
        <translation>Ausblenden anhalten?</translation>
    </message>
    <message>
        <source>Add File(s) - Hold Ctrl to select multiple files</source>
        <translation>Datei(en) hinzufügen - Strg halten, um mehrere Dateien zu wählen</translation>
    </message>
    <message>
        <source>MP3 Files (*.mp3)|*.mp3|</source>
        <translation>MP3-Dateien (*.mp3)|*.mp3|</translation>
    </message>
    <message>
        <source>Enter file extension to load:<byte value="xd"/><byte value="xd"/>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>Dateiendung der zu ladenden Dateien eingeben:<byte value="xd"/><byte value="xd"/>(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)</translation>
    </message>
    <message>
        <source>Not read:</source>
        <translation>Nicht gelesen:</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview Fade</source>
        <translation>Ausblendung anhören</translation>
    </message>
    <message>
        <source>Waveform before and after the fade</source>
        <translation>Wellenform vor und nach dem Ausblenden</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Cannot preview %1: %2</source>
        <translation>Vorschau von %1 nicht möglich: %2</translation>
    </message>
    <message>
        <source>Preview Fade - %1</source>
        <translation>Ausblendung anhören - %1</translation>
    </message>
    <message>
        <source>Reading the end of %1...</source>
        <translation>Das Ende von %1 wird gelesen...</translation>
    </message>
    <message>
        <source>No audio output device was found: the preview cannot be played.</source>
        <translation>Kein Audioausgabegerät gefunden: Die Vorschau kann nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>The audio output device cannot play the preview.</source>
        <translation>Das Audioausgabegerät kann die Vorschau nicht abspielen.</translation>
    </message>
    <message>
        <source>The preview could not be played on the audio output device.</source>
        <translation>Die Vorschau konnte auf dem Audioausgabegerät nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>Playing the faded end of %1</source>
        <translation>Das ausgeblendete Ende von %1 wird abgespielt</translation>
    </message>
    <message>
        <source>Seconds before the end</source>
        <translation>Sekunden vor dem Ende</translation>
    </message>
    <message>
        <source>Before the fade</source>
        <translation>Vor dem Ausblenden</translation>
    </message>
    <message>
        <source>After the fade</source>
        <translation>Nach dem Ausblenden</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Verstärkung</translation>
    </message>
    <message>
        <source>Start and end of the fade</source>
        <translation>Beginn und Ende des Ausblendens</translation>
    </message>
</context>
<context>
    <name>SampleFiles</name>
    <message>
        <source>The record of the sample files is damaged.</source>
        <translation>Die Liste der Beispieldateien ist beschädigt.</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Soll der Ordner mit den Beispieldateien geöffnet werden (damit Sie sie ansehen können, bevor Sie mit ihnen arbeiten)?</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>Permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>The settings file is damaged</source>
        <translation>Die Einstellungsdatei ist beschädigt</translation>
    </message>
    <message>
        <source>Cannot save the setting &quot;%1&quot; to %2: %3</source>
        <translation>Die Einstellung „%1“ kann nicht in %2 gespeichert werden: %3</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Usage: brindlemark [options] [PATH...]</source>
        <translation>Aufruf: brindlemark [Optionen] [PFAD...]</translation>
    </message>
    <message>
        <source>Fades out the end of many MP3 files in one batch. Files and folders given here
are added to the list as a drop adds them: a folder adds its files and those of
every folder below it. Qt&apos;s own options, such as -platform or -style, also apply.</source>
        <translation>Blendet das Ende vieler MP3-Dateien in einem Durchgang aus. Hier angegebene
Dateien und Ordner kommen in die Liste wie beim Ablegen: Ein Ordner fügt seine
Dateien und die aller Unterordner hinzu. Qts eigene Optionen wie -platform oder
-style gelten ebenfalls.</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe zeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version zeigen und beenden.</translation>
    </message>
    <message>
        <source>An MP3 file, or a folder: its files and those of every folder below it.</source>
        <translation>Eine MP3-Datei oder ein Ordner: seine Dateien und die aller Unterordner.</translation>
    </message>
    <message>
        <source>Try &apos;brindlemark --help&apos; for more information.</source>
        <translation>Mehr dazu mit &apos;brindlemark --help&apos;.</translation>
    </message>
</context>
</TS>
