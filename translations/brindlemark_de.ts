<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AddFolder</name>
    <message>
        <source>name is not valid UTF-8; rename it</source>
        <translation>der Name ist kein gültiges UTF-8; bitte umbenennen</translation>
    </message>
    <message>
        <source>path too long</source>
        <translation>Pfad zu lang</translation>
    </message>
    <message>
        <source>name holds a character the file system cannot take</source>
        <translation>der Name enthält ein Zeichen, das das Dateisystem nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>name begins with ~</source>
        <translation>der Name beginnt mit ~</translation>
    </message>
    <message>
        <source>hidden and writable</source>
        <translation>versteckt und beschreibbar</translation>
    </message>
</context>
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
    <message numerus="yes">
        <source>%n files failed:</source>
        <translation>
            <numerusform>%n Datei fehlgeschlagen:</numerusform>
            <numerusform>%n Dateien fehlgeschlagen:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files faded:</source>
        <translation>
            <numerusform>%n Datei ausgeblendet:</numerusform>
            <numerusform>%n Dateien ausgeblendet:</numerusform>
        </translation>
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
    <name>FadeBatch</name>
    <message>
        <source>another file of this run is written as %1</source>
        <translation>eine andere Datei dieses Laufs wird als %1 geschrieben</translation>
    </message>
</context>
<context>
    <name>FadeEngines</name>
    <message>
        <source>no audio found that SoX or ffmpeg can decode</source>
        <translation>keine Audiodaten gefunden, die SoX oder ffmpeg dekodieren kann</translation>
    </message>
    <message>
        <source>%1 is a lossy format and cannot be faded without re-encoding; re-encode it keeping its format (--keep-format)</source>
        <translation>%1 ist ein verlustbehaftetes Format und kann nicht ohne Neukodierung ausgeblendet werden; kodieren Sie es unter Beibehaltung des Formats neu (--keep-format)</translation>
    </message>
    <message>
        <source>neither SoX nor ffmpeg can write %1 here; fade it with &quot;Keep each file&apos;s format&quot; off (no --keep-format) for an MP3 copy</source>
        <translation>weder SoX noch ffmpeg kann %1 hier schreiben; blenden Sie die Datei mit ausgeschaltetem „Format jeder Datei beibehalten“ (ohne --keep-format) zu einer MP3-Kopie aus</translation>
    </message>
    <message>
        <source>PCM audio (%1)</source>
        <translation>PCM-Audio (%1)</translation>
    </message>
    <message>
        <source>%1 is a lossy format and cannot be faded without re-encoding; turn &quot;Fade without re-encoding&quot; off (no --lossless) to re-encode it in its own format</source>
        <translation>%1 ist ein verlustbehaftetes Format und kann nicht ohne Neukodierung ausgeblendet werden; schalten Sie „Ohne Neukodierung“ aus (ohne --lossless), um es in seinem eigenen Format neu zu kodieren</translation>
    </message>
</context>
<context>
    <name>FadeFile</name>
    <message>
        <source>source file is missing</source>
        <translation>Quelldatei fehlt</translation>
    </message>
    <message>
        <source>no bitrate found (not an MP3 file?)</source>
        <translation>keine Bitrate gefunden (keine MP3-Datei?)</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>SoX could not be started</source>
        <translation>SoX konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>SoX stopped unexpectedly</source>
        <translation>SoX wurde unerwartet beendet</translation>
    </message>
    <message>
        <source>SoX cannot read the %1 format</source>
        <translation>SoX kann das Format %1 nicht lesen</translation>
    </message>
    <message>
        <source>SoX failed with exit code %1</source>
        <translation>SoX ist mit Exit-Code %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>SoX failed: </source>
        <translation>SoX ist fehlgeschlagen: </translation>
    </message>
    <message>
        <source>no output was written</source>
        <translation>es wurde keine Ausgabe geschrieben</translation>
    </message>
    <message>
        <source>output is empty</source>
        <translation>die Ausgabe ist leer</translation>
    </message>
</context>
<context>
    <name>FadePreview</name>
    <message>
        <source>ffmpeg could not be started: </source>
        <translation>ffmpeg konnte nicht gestartet werden: </translation>
    </message>
    <message>
        <source>no audio could be decoded</source>
        <translation>es konnte kein Audio dekodiert werden</translation>
    </message>
    <message>
        <source>ffmpeg stopped unexpectedly</source>
        <translation>ffmpeg wurde unerwartet beendet</translation>
    </message>
</context>
<context>
    <name>FadeRecord</name>
    <message>
        <source>the copy&apos;s frames could not be counted</source>
        <translation>die Frames der Kopie konnten nicht gezählt werden</translation>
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
    <name>FfmpegKeep</name>
    <message>
        <source>ffmpeg cannot write %1 audio in the %2 format; fade it without keeping its format</source>
        <translation>ffmpeg kann %1-Audio nicht im Format %2 schreiben; blenden Sie die Datei aus, ohne ihr Format beizubehalten</translation>
    </message>
    <message>
        <source>the file holds no audio samples</source>
        <translation>die Datei enthält keine Audio-Samples</translation>
    </message>
    <message>
        <source>%1; faded at the end of the file</source>
        <translation>%1; am Ende der Datei ausgeblendet</translation>
    </message>
    <message>
        <source>encoded as AAC-LC: ffmpeg cannot write %1</source>
        <translation>als AAC-LC kodiert: ffmpeg kann %1 nicht schreiben</translation>
    </message>
    <message>
        <source>no bitrate found for the %1 audio</source>
        <translation>keine Bitrate für das %1-Audio gefunden</translation>
    </message>
    <message>
        <source>nothing was planned for this file</source>
        <translation>für diese Datei wurde nichts geplant</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>ffmpeg could not be started</source>
        <translation>ffmpeg konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>ffmpeg stopped unexpectedly</source>
        <translation>ffmpeg wurde unerwartet beendet</translation>
    </message>
    <message>
        <source>ffmpeg failed with exit code %1</source>
        <translation>ffmpeg ist mit Exit-Code %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>ffmpeg failed: %1</source>
        <translation>ffmpeg ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>the copy cannot be read back: %1</source>
        <translation>die Kopie kann nicht zurückgelesen werden: %1</translation>
    </message>
    <message>
        <source>ffmpeg stopped early: the copy holds %1 s of the song&apos;s %2 s</source>
        <translation>ffmpeg hat zu früh aufgehört: die Kopie enthält %1 s der %2 s des Songs</translation>
    </message>
    <message>
        <source>the copy is longer than the song: %1 s, the song %2 s</source>
        <translation>die Kopie ist länger als der Song: %1 s, der Song %2 s</translation>
    </message>
    <message>
        <source>the samples before the fade could not be compared</source>
        <translation>die Samples vor der Ausblendung konnten nicht verglichen werden</translation>
    </message>
    <message>
        <source>the copy&apos;s samples before the fade differ from the source&apos;s</source>
        <translation>die Samples der Kopie vor der Ausblendung weichen von denen der Quelle ab</translation>
    </message>
    <message>
        <source>the end of the copy could not be measured</source>
        <translation>das Ende der Kopie konnte nicht gemessen werden</translation>
    </message>
    <message>
        <source>ffmpeg did not fade the end: the copy ends at %1 dB of the song&apos;s level there</source>
        <translation>ffmpeg hat das Ende nicht ausgeblendet: die Kopie endet bei %1 dB relativ zum dortigen Pegel des Songs</translation>
    </message>
    <message>
        <source>no audio found</source>
        <translation>keine Audiodaten gefunden</translation>
    </message>
    <message>
        <source>ffmpeg cannot read the file</source>
        <translation>ffmpeg kann die Datei nicht lesen</translation>
    </message>
    <message>
        <source>ffmpeg cannot read the file: %1</source>
        <translation>ffmpeg kann die Datei nicht lesen: %1</translation>
    </message>
    <message>
        <source>ffmpeg decoded nothing of the file</source>
        <translation>ffmpeg hat nichts von der Datei dekodiert</translation>
    </message>
    <message>
        <source>the channel layout is unknown</source>
        <translation>die Kanalbelegung ist unbekannt</translation>
    </message>
    <message>
        <source>, %1-bit</source>
        <translation>, %1 Bit</translation>
    </message>
    <message>
        <source>the copy leaves out 1 more audio stream</source>
        <translation>die Kopie lässt 1 weiteren Audiostrom weg</translation>
    </message>
    <message numerus="yes">
        <source>the copy leaves out %n more audio streams</source>
        <translation>
            <numerusform>die Kopie lässt %n weiteren Audiostrom weg</numerusform>
            <numerusform>die Kopie lässt %n weitere Audioströme weg</numerusform>
        </translation>
    </message>
    <message>
        <source>ffmpeg wrote %1 instead of %2</source>
        <translation>ffmpeg hat %1 statt %2 geschrieben</translation>
    </message>
    <message>
        <source>the channel layout %1 is unknown</source>
        <translation>die Kanalbelegung %1 ist unbekannt</translation>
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
    <name>FileFader</name>
    <message>
        <source>no save option selected</source>
        <translation>keine Speicheroption gewählt</translation>
    </message>
    <message>
        <source>no output name that leaves the source untouched</source>
        <translation>kein Ausgabename, der die Quelle unberührt lässt</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>name is not valid UTF-8; rename it</source>
        <translation>der Name ist kein gültiges UTF-8; bitte umbenennen</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>the file changed while it was faded</source>
        <translation>die Datei hat sich beim Ausblenden geändert</translation>
    </message>
    <message>
        <source>its output %1 would replace another file of the list</source>
        <translation>ihre Ausgabe %1 würde eine andere Datei der Liste ersetzen</translation>
    </message>
    <message>
        <source>cannot write into %1 (%2)</source>
        <translation>in %1 kann nicht geschrieben werden (%2)</translation>
    </message>
    <message>
        <source>the output folder became read-only; the working file %1 could not be removed</source>
        <translation>der Ausgabeordner wurde schreibgeschützt; die Arbeitsdatei %1 konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>%1; the working file %2 could not be removed</source>
        <translation>%1; die Arbeitsdatei %2 konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>the faded file could not be put in place of %1 (%2)</source>
        <translation>die ausgeblendete Datei konnte nicht an die Stelle von %1 gesetzt werden (%2)</translation>
    </message>
    <message>
        <source>%1 is faded without re-encoding only while it keeps its format (--keep-format)</source>
        <translation>%1 wird nur ohne Neukodierung ausgeblendet, wenn es sein Format behält (--keep-format)</translation>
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
    <message>
        <source>Fade where the music ends</source>
        <translation>Dort ausblenden, wo die Musik endet</translation>
    </message>
    <message>
        <source>Ends the fade where the music ends, not where the file does, and leaves the near-silence after it (under -50 dBFS) out of the copy.</source>
        <translation>Beendet die Ausblendung dort, wo die Musik endet, nicht wo die Datei endet, und lässt die Beinahe-Stille danach (unter -50 dBFS) aus der Kopie weg.</translation>
    </message>
    <message numerus="yes">
        <source>%n files faded</source>
        <translation>
            <numerusform>%n Datei ausgeblendet</numerusform>
            <numerusform>%n Dateien ausgeblendet</numerusform>
        </translation>
    </message>
    <message>
        <source>Keep each file&apos;s format</source>
        <translation>Format jeder Datei beibehalten</translation>
    </message>
    <message>
        <source>Each copy keeps its source&apos;s format, sample rate and channels (FLAC stays FLAC, an Opus file stays Opus) and its name and extension; beside the source it is NAME_Faded.EXT. Off, every copy is a stereo 48 kHz MP3.</source>
        <translation>Jede Kopie behält Format, Abtastrate und Kanäle ihrer Quelle (FLAC bleibt FLAC, eine Opus-Datei bleibt Opus) sowie deren Namen und Endung; neben der Quelle heißt sie NAME_Faded.EXT. Ausgeschaltet wird jede Kopie eine Stereo-MP3 mit 48 kHz.</translation>
    </message>
</context>
<context>
    <name>FrameGain</name>
    <message>
        <source>; fade it with re-encoding</source>
        <translation>; bitte mit Neukodierung ausblenden</translation>
    </message>
    <message>
        <source>no MPEG audio found, so it cannot be faded without re-encoding</source>
        <translation>kein MPEG-Audio gefunden, daher ohne Neukodierung nicht auszublenden</translation>
    </message>
    <message>
        <source>its VBRI header cannot be shortened, so the tail after the music cannot be left out</source>
        <translation>ihr VBRI-Header lässt sich nicht kürzen, daher kann das Ende nach der Musik nicht weggelassen werden</translation>
    </message>
    <message>
        <source>the LAME tag cannot hold the shortened length</source>
        <translation>das LAME-Tag kann die gekürzte Länge nicht aufnehmen</translation>
    </message>
    <message>
        <source>the fade must last longer than 0 seconds</source>
        <translation>die Ausblendung muss länger als 0 Sekunden dauern</translation>
    </message>
    <message>
        <source>free-format MP3 cannot be faded without re-encoding</source>
        <translation>MP3 im freien Format lässt sich nicht ohne Neukodierung ausblenden</translation>
    </message>
    <message>
        <source>Layer %1 audio cannot be faded without re-encoding</source>
        <translation>Layer-%1-Audio lässt sich nicht ohne Neukodierung ausblenden</translation>
    </message>
    <message>
        <source>%1; faded at the end of the file</source>
        <translation>%1; am Ende der Datei ausgeblendet</translation>
    </message>
    <message>
        <source>frame %1 (at %2 s) is cut short before its gain and left out of the copy (%3 ms)</source>
        <translation>Frame %1 (bei %2 s) ist vor seiner Verstärkung abgeschnitten und fehlt in der Kopie (%3 ms)</translation>
    </message>
    <message>
        <source>lossless fade %1 s → %2 s, %3, 1 granule</source>
        <translation>verlustfreie Ausblendung %1 s → %2 s, %3, 1 Granule</translation>
    </message>
    <message>
        <source>, the tail after the music left out</source>
        <translation>, das Ende nach der Musik weggelassen</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>the working file is the source itself</source>
        <translation>die Arbeitsdatei ist die Quelle selbst</translation>
    </message>
    <message>
        <source>no plan for the fade without re-encoding</source>
        <translation>kein Plan für die Ausblendung ohne Neukodierung</translation>
    </message>
    <message numerus="yes">
        <source>lossless fade %1 s → %2 s, %3, %n granules</source>
        <translation>
            <numerusform>verlustfreie Ausblendung %1 s → %2 s, %3, %n Granule</numerusform>
            <numerusform>verlustfreie Ausblendung %1 s → %2 s, %3, %n Granulen</numerusform>
        </translation>
    </message>
    <message>
        <source>the copy holds %1 bytes where %2 were planned</source>
        <translation>die Kopie enthält %1 Bytes, geplant waren %2</translation>
    </message>
    <message>
        <source>the faded copy cannot be decoded (%1)</source>
        <translation>die ausgeblendete Kopie kann nicht dekodiert werden (%1)</translation>
    </message>
    <message>
        <source>the source cannot be decoded to check its faded copy (%1)</source>
        <translation>die Quelle kann zur Prüfung ihrer ausgeblendeten Kopie nicht dekodiert werden (%1)</translation>
    </message>
    <message>
        <source>the faded copy decodes to %1 samples where the source gives %2</source>
        <translation>die ausgeblendete Kopie ergibt dekodiert %1 Samples, wo die Quelle %2 ergibt</translation>
    </message>
    <message>
        <source>the faded copy cannot be measured before the fade (%1)</source>
        <translation>die ausgeblendete Kopie kann vor der Ausblendung nicht gemessen werden (%1)</translation>
    </message>
    <message>
        <source>before the fade, the faded copy plays at %1 dB of the source&apos;s level</source>
        <translation>vor der Ausblendung spielt die ausgeblendete Kopie mit %1 dB relativ zum Pegel der Quelle</translation>
    </message>
    <message>
        <source>the end of the faded copy cannot be measured (%1)</source>
        <translation>das Ende der ausgeblendeten Kopie kann nicht gemessen werden (%1)</translation>
    </message>
    <message>
        <source>the end of the faded copy is not faded: it plays at %1 dB of the source&apos;s level where the fade leaves at most %2 dB</source>
        <translation>das Ende der ausgeblendeten Kopie ist nicht ausgeblendet: es spielt mit %1 dB relativ zum Pegel der Quelle, wo die Ausblendung höchstens %2 dB übrig lässt</translation>
    </message>
    <message>
        <source>%1, and players disagree on the length of such a song, so a copy that leaves out the tail after the music cannot state its own; fade it to the end of the file</source>
        <translation>%1, und Player sind sich über die Länge eines solchen Songs uneinig, daher kann eine Kopie, die das Ende nach der Musik weglässt, ihre eigene nicht angeben; blenden Sie bis zum Ende der Datei aus</translation>
    </message>
</context>
<context>
    <name>Id3v2</name>
    <message>
        <source>the whole ID3v2.2 tag (compressed, a form never defined)</source>
        <translation>das ganze ID3v2.2-Tag (komprimiert, eine nie definierte Form)</translation>
    </message>
    <message>
        <source>the whole ID3v2 tag (its extended header is cut short)</source>
        <translation>das ganze ID3v2-Tag (sein erweiterter Header ist abgeschnitten)</translation>
    </message>
    <message>
        <source>the whole ID3v2 tag (its extended header runs past the tag&apos;s end)</source>
        <translation>das ganze ID3v2-Tag (sein erweiterter Header reicht über das Tag-Ende hinaus)</translation>
    </message>
    <message>
        <source>ID3v2 frame %1 and all after it (it runs past the tag&apos;s end)</source>
        <translation>ID3v2-Frame %1 und alle danach (er reicht über das Tag-Ende hinaus)</translation>
    </message>
    <message>
        <source>cut short</source>
        <translation>abgeschnitten</translation>
    </message>
    <message>
        <source>no ID3v2.4 frame holds it</source>
        <translation>kein ID3v2.4-Frame kann es aufnehmen</translation>
    </message>
    <message>
        <source> (not DDMM after a four-digit year)</source>
        <translation> (kein TTMM nach einer vierstelligen Jahreszahl)</translation>
    </message>
    <message>
        <source> (not HHMM after a whole date)</source>
        <translation> (kein HHMM nach einem vollständigen Datum)</translation>
    </message>
    <message>
        <source> (no year to join)</source>
        <translation> (kein Jahr, zu dem es gehört)</translation>
    </message>
    <message>
        <source>the end of an ID3v2 tag (the file ends inside it)</source>
        <translation>das Ende eines ID3v2-Tags (die Datei endet darin)</translation>
    </message>
    <message>
        <source>the whole ID3v2.%1 tag (a version no reader reads)</source>
        <translation>das ganze ID3v2.%1-Tag (eine Version, die kein Leseprogramm liest)</translation>
    </message>
</context>
<context>
    <name>Mp3Stream</name>
    <message>
        <source>the file could not be read</source>
        <translation>die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the stream changes from %1 to %2 at %3 s</source>
        <translation>der Datenstrom wechselt bei %3 s von %1 zu %2</translation>
    </message>
    <message>
        <source>junk before the audio holds a frame header of %1</source>
        <translation>Datenmüll vor dem Audio enthält einen Frame-Header für %1</translation>
    </message>
    <message>
        <source>the file was cut short while it was read (%1 of its %2 bytes are left)</source>
        <translation>die Datei wurde beim Lesen gekürzt (%1 ihrer %2 Bytes sind übrig)</translation>
    </message>
    <message>
        <source>mono</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>stereo</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>%1 s of the file is not audio (cut short or damaged); faded at the end of the audio</source>
        <translation>%1 s der Datei sind kein Audio (abgeschnitten oder beschädigt); am Ende des Audios ausgeblendet</translation>
    </message>
    <message>
        <source>the ID3v2 tag&apos;s stated size takes in %1 s of audio, which players skip as well; the copy leaves it out</source>
        <translation>die angegebene Größe des ID3v2-Tags schließt %1 s Audio ein, die auch Player überspringen; die Kopie lässt sie weg</translation>
    </message>
</context>
<context>
    <name>MusicEnd</name>
    <message>
        <source>%1 at %2 s</source>
        <translation>%1 bei %2 s</translation>
    </message>
    <message>
        <source>nothing could be decoded from %1 s</source>
        <translation>ab %1 s konnte nichts dekodiert werden</translation>
    </message>
    <message>
        <source>no MPEG audio found</source>
        <translation>kein MPEG-Audio gefunden</translation>
    </message>
    <message>
        <source>cannot decode the audio (%1)</source>
        <translation>das Audio kann nicht dekodiert werden (%1)</translation>
    </message>
    <message>
        <source>no music above %1 dBFS</source>
        <translation>keine Musik über %1 dBFS</translation>
    </message>
    <message>
        <source>the music ends at %1 s</source>
        <translation>die Musik endet bei %1 s</translation>
    </message>
    <message>
        <source>no audio found</source>
        <translation>keine Audiodaten gefunden</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>no free working file name</source>
        <translation>kein freier Name für die Arbeitsdatei</translation>
    </message>
    <message>
        <source>no extended attributes on this platform</source>
        <translation>keine erweiterten Attribute auf dieser Plattform</translation>
    </message>
</context>
<context>
    <name>PlayedMp3</name>
    <message>
        <source>no MPEG audio found</source>
        <translation>kein MPEG-Audio gefunden</translation>
    </message>
    <message>
        <source>nothing could be decoded from frame %1</source>
        <translation>ab Frame %1 konnte nichts dekodiert werden</translation>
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
    <message>
        <source>Seconds before the music ends; the copy leaves out the %1 s after it</source>
        <translation>Sekunden vor dem Ende der Musik; die Kopie lässt die %1 s danach weg</translation>
    </message>
    <message>
        <source>Finding where the music ends in %1...</source>
        <translation>Das Ende der Musik in %1 wird gesucht...</translation>
    </message>
    <message>
        <source>%1: where the music ends cannot be found (%2)</source>
        <translation>%1: das Ende der Musik lässt sich nicht finden (%2)</translation>
    </message>
</context>
<context>
    <name>RunAndWait</name>
    <message>
        <source>Please wait.. </source>
        <translation>Bitte warten.. </translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschritt</translation>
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
    <name>SourceFile</name>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>keine Datei</translation>
    </message>
</context>
<context>
    <name>SoxEngine</name>
    <message>
        <source>encoded at %1 kb/s, the lowest rate for 48 kHz stereo MP3 (source: %2 kb/s)</source>
        <translation>mit %1 kb/s kodiert, der kleinsten Rate für 48-kHz-Stereo-MP3 (Quelle: %2 kb/s)</translation>
    </message>
    <message>
        <source>; fade it without re-encoding</source>
        <translation>; bitte ohne Neukodierung ausblenden</translation>
    </message>
    <message>
        <source>the end of the copy could not be measured</source>
        <translation>das Ende der Kopie konnte nicht gemessen werden</translation>
    </message>
    <message>
        <source>SoX did not fade the end: the copy ends at %1 dB of the song&apos;s level there</source>
        <translation>SoX hat das Ende nicht ausgeblendet: die Kopie endet bei %1 dB relativ zum dortigen Pegel des Songs</translation>
    </message>
    <message>
        <source>the end of the music is found in MP3 files only</source>
        <translation>das Ende der Musik wird nur in MP3-Dateien gefunden</translation>
    </message>
    <message>
        <source>no MPEG audio found</source>
        <translation>kein MPEG-Audio gefunden</translation>
    </message>
    <message>
        <source>, which SoX cannot follow</source>
        <translation>, dem SoX nicht folgen kann</translation>
    </message>
    <message>
        <source>%1; faded at the end of the file</source>
        <translation>%1; am Ende der Datei ausgeblendet</translation>
    </message>
    <message>
        <source>the copy holds no MPEG audio</source>
        <translation>die Kopie enthält kein MPEG-Audio</translation>
    </message>
    <message>
        <source>the copy&apos;s length could not be written into a LAME tag</source>
        <translation>die Länge der Kopie konnte nicht in ein LAME-Tag geschrieben werden</translation>
    </message>
    <message>
        <source>no audio found (not an MP3 file?)</source>
        <translation>kein Audio gefunden (keine MP3-Datei?)</translation>
    </message>
    <message>
        <source>SoX stopped early or skipped part of the song: the copy holds %1 s of the song&apos;s %2 s</source>
        <translation>SoX hat zu früh aufgehört oder einen Teil des Songs übersprungen: die Kopie enthält %1 s der %2 s des Songs</translation>
    </message>
    <message>
        <source>SoX read more than the song: the copy holds %1 s, the song %2 s</source>
        <translation>SoX hat mehr als den Song gelesen: die Kopie enthält %1 s, der Song %2 s</translation>
    </message>
</context>
<context>
    <name>SoxKeep</name>
    <message>
        <source>SoX cannot read the copy back</source>
        <translation>SoX kann die Kopie nicht zurücklesen</translation>
    </message>
    <message>
        <source>the copy holds %1 s of the song&apos;s %2 s</source>
        <translation>die Kopie enthält %1 s der %2 s des Songs</translation>
    </message>
    <message>
        <source>the copy&apos;s samples before the fade could not be compared</source>
        <translation>die Samples der Kopie vor der Ausblendung konnten nicht verglichen werden</translation>
    </message>
    <message>
        <source>the copy&apos;s samples before the fade are not the song&apos;s</source>
        <translation>die Samples der Kopie vor der Ausblendung sind nicht die des Songs</translation>
    </message>
    <message>
        <source>the copy&apos;s level before the fade could not be measured</source>
        <translation>der Pegel der Kopie vor der Ausblendung konnte nicht gemessen werden</translation>
    </message>
    <message>
        <source>the copy&apos;s level before the fade is %1 dB off the song&apos;s</source>
        <translation>der Pegel der Kopie vor der Ausblendung weicht um %1 dB von dem des Songs ab</translation>
    </message>
    <message>
        <source>the end of the copy could not be measured</source>
        <translation>das Ende der Kopie konnte nicht gemessen werden</translation>
    </message>
    <message>
        <source>SoX did not fade the end: the copy ends at %1 dB of the song&apos;s level there</source>
        <translation>SoX hat das Ende nicht ausgeblendet: die Kopie endet bei %1 dB relativ zum dortigen Pegel des Songs</translation>
    </message>
    <message>
        <source>SoX cannot read this %1 file (%2)</source>
        <translation>SoX kann diese %1-Datei nicht lesen (%2)</translation>
    </message>
    <message>
        <source>SoX reads this %1 file as %2 and cannot keep its format</source>
        <translation>SoX liest diese %1-Datei als %2 und kann ihr Format nicht beibehalten</translation>
    </message>
    <message>
        <source>SoX cannot keep the floating-point samples of this %1 file</source>
        <translation>SoX kann die Gleitkomma-Samples dieser %1-Datei nicht beibehalten</translation>
    </message>
    <message>
        <source>the file holds no audio</source>
        <translation>die Datei enthält kein Audio</translation>
    </message>
    <message>
        <source>SoX finds no sample size in this %1 file</source>
        <translation>SoX findet in dieser %1-Datei keine Samplegröße</translation>
    </message>
    <message>
        <source>%1; faded at the end of the file</source>
        <translation>%1; am Ende der Datei ausgeblendet</translation>
    </message>
    <message>
        <source>no plan for keeping the format</source>
        <translation>kein Plan für das Beibehalten des Formats</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>SoX could not decode the song&apos;s end</source>
        <translation>SoX konnte das Ende des Songs nicht dekodieren</translation>
    </message>
</context>
<context>
    <name>TagCopy</name>
    <message>
        <source>tags not copied: </source>
        <translation>Tags nicht kopiert: </translation>
    </message>
    <message>
        <source>the faded file could not be opened</source>
        <translation>die ausgeblendete Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>they could not be written</source>
        <translation>sie konnten nicht geschrieben werden</translation>
    </message>
    <message>
        <source>tags not copied in full: </source>
        <translation>Tags nicht vollständig kopiert: </translation>
    </message>
    <message>
        <source>the source could not be opened</source>
        <translation>die Quelle konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>the source&apos;s tags could not be read</source>
        <translation>die Tags der Quelle konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>the source&apos;s ID3v1 tag could not be read</source>
        <translation>das ID3v1-Tag der Quelle konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the faded file could not be read (%1)</source>
        <translation>die ausgeblendete Datei konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>no working copy beside the faded file (%1)</source>
        <translation>keine Arbeitskopie neben der ausgeblendeten Datei (%1)</translation>
    </message>
    <message>
        <source>the source&apos;s ID3v2 tags are too large for one tag</source>
        <translation>die ID3v2-Tags der Quelle sind zu groß für ein Tag</translation>
    </message>
    <message>
        <source>the retagged copy could not be read (%1)</source>
        <translation>die neu getaggte Kopie konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the faded file could not be replaced (%1)</source>
        <translation>die ausgeblendete Datei konnte nicht ersetzt werden (%1)</translation>
    </message>
    <message>
        <source>picture of type %1</source>
        <translation>Bild vom Typ %1</translation>
    </message>
    <message>
        <source>a comment with no name</source>
        <translation>ein Kommentar ohne Namen</translation>
    </message>
    <message>
        <source>%1 (unreadable)</source>
        <translation>%1 (unlesbar)</translation>
    </message>
    <message>
        <source>a picture in the comments (unreadable)</source>
        <translation>ein Bild in den Kommentaren (unlesbar)</translation>
    </message>
    <message>
        <source>the &quot;%1&quot; chunk</source>
        <translation>der „%1“-Chunk</translation>
    </message>
    <message>
        <source>a picture block (unreadable)</source>
        <translation>ein Bildblock (unlesbar)</translation>
    </message>
    <message>
        <source>the source is of no format whose tags can be kept</source>
        <translation>die Quelle hat kein Format, dessen Tags beibehalten werden können</translation>
    </message>
    <message>
        <source>the faded file is not %1 like its source</source>
        <translation>die ausgeblendete Datei ist nicht %1 wie ihre Quelle</translation>
    </message>
    <message>
        <source>the faded file&apos;s audio could not be read</source>
        <translation>das Audio der ausgeblendeten Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>writing them would have changed the audio</source>
        <translation>sie zu schreiben hätte das Audio verändert</translation>
    </message>
    <message>
        <source>a freeform item (unreadable)</source>
        <translation>ein frei benanntes Element (unlesbar)</translation>
    </message>
</context>
<context>
    <name>ToolSet</name>
    <message>
        <source>The audio tool SoX was not found. Please install the packages &quot;sox&quot; and &quot;libsox-fmt-mp3&quot;.</source>
        <translation>Das Audiowerkzeug SoX wurde nicht gefunden. Bitte die Pakete „sox“ und „libsox-fmt-mp3“ installieren.</translation>
    </message>
    <message>
        <source>The audio tool SoX cannot read or write MP3 files. Please install the package &quot;libsox-fmt-mp3&quot;.</source>
        <translation>Das Audiowerkzeug SoX kann keine MP3-Dateien lesen oder schreiben. Bitte das Paket „libsox-fmt-mp3“ installieren.</translation>
    </message>
    <message>
        <source>The audio tool SoX did not answer. Please check that %1 works.</source>
        <translation>Das Audiowerkzeug SoX hat nicht geantwortet. Bitte prüfen, ob %1 funktioniert.</translation>
    </message>
    <message>
        <source>The probe tool FFmpeg was not found. Please install the package &quot;ffmpeg&quot;.</source>
        <translation>Das Prüfwerkzeug FFmpeg wurde nicht gefunden. Bitte das Paket „ffmpeg“ installieren.</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>Usage: brindlemark-cli [options] (--out DIR | --beside) (PATH... | --files-from FILE)
Try &apos;brindlemark-cli --help&apos; for more information.</source>
        <translation>Aufruf: brindlemark-cli [Optionen] (--out ORDNER | --beside) (PFAD... | --files-from DATEI)
Mehr dazu mit &apos;brindlemark-cli --help&apos;.</translation>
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
        <source>The fade-out starts this many seconds before the end (default 10).</source>
        <translation>Das Ausblenden beginnt so viele Sekunden vor dem Ende (Vorgabe 10).</translation>
    </message>
    <message>
        <source>Fade shape: </source>
        <translation>Ausblendkurve: </translation>
    </message>
    <message>
        <source> (default quarter-sine).</source>
        <translation> (Vorgabe quarter-sine).</translation>
    </message>
    <message>
        <source>Write the results into this existing folder.</source>
        <translation>Die Ergebnisse in diesen vorhandenen Ordner schreiben.</translation>
    </message>
    <message>
        <source>Write each result beside its source (as NAME_Faded.mp3).</source>
        <translation>Jedes Ergebnis neben seine Quelle schreiben (als NAME_Faded.mp3).</translation>
    </message>
    <message>
        <source>From folders, take the files ending in .EXT, letter case aside (default mp3); &apos;*&apos; takes every file. Files named are always taken.</source>
        <translation>Aus Ordnern die Dateien nehmen, die auf .ENDUNG enden, Groß- und Kleinschreibung gleich (Vorgabe mp3); &apos;*&apos; nimmt jede Datei. Genannte Dateien werden immer genommen.</translation>
    </message>
    <message>
        <source>The --files-from list is separated by NUL characters (find -print0).</source>
        <translation>Die Liste von --files-from ist durch NUL-Zeichen getrennt (find -print0).</translation>
    </message>
    <message>
        <source>Under --out, put each result in the folders its source is in below the folder PATH it was found in (or below --tree-root); folders are made as needed. Files named as files go straight into --out.</source>
        <translation>Unter --out jedes Ergebnis in die Ordner legen, in denen seine Quelle unterhalb des Ordners PFAD liegt, in dem sie gefunden wurde (oder unterhalb von --tree-root); Ordner werden nach Bedarf angelegt. Als Dateien genannte Dateien kommen direkt in --out.</translation>
    </message>
    <message>
        <source>With --keep-tree, take every source&apos;s folders below DIR; a source outside DIR fails. Needed with --files-from.</source>
        <translation>Mit --keep-tree die Ordner jeder Quelle unterhalb von ORDNER nehmen; eine Quelle außerhalb von ORDNER schlägt fehl. Nötig mit --files-from.</translation>
    </message>
    <message>
        <source>Print one JSON object per file on standard output (fields above).</source>
        <translation>Ein JSON-Objekt je Datei auf der Standardausgabe ausgeben (Felder siehe oben).</translation>
    </message>
    <message>
        <source>Print only failures and the summary on standard error.</source>
        <translation>Nur Fehlschläge und die Zusammenfassung auf der Standardfehlerausgabe ausgeben.</translation>
    </message>
    <message>
        <source>Also print each command as it starts, and each skipped file.</source>
        <translation>Auch jeden Befehl beim Start und jede übersprungene Datei ausgeben.</translation>
    </message>
    <message>
        <source>Fade up to N files at once; 0 means one per processor (default 1).</source>
        <translation>Bis zu N Dateien gleichzeitig ausblenden; 0 heißt eine je Prozessor (Vorgabe 1).</translation>
    </message>
    <message>
        <source>An MP3 file, or a folder: its MP3 files and those of every folder below it. With --beside, NAME_Faded.mp3 found beside NAME.mp3 is left out.</source>
        <translation>Eine MP3-Datei oder ein Ordner: seine MP3-Dateien und die aller Unterordner. Mit --beside wird NAME_Faded.mp3 neben NAME.mp3 ausgelassen.</translation>
    </message>
    <message>
        <source>--length %1: must be numeric.</source>
        <translation>--length %1: muss eine Zahl sein.</translation>
    </message>
    <message>
        <source>--length %1: must be greater than zero once rounded to whole seconds.</source>
        <translation>--length %1: muss auf ganze Sekunden gerundet größer als null sein.</translation>
    </message>
    <message>
        <source>--length %1: must be 32767 or less.</source>
        <translation>--length %1: darf höchstens 32767 sein.</translation>
    </message>
    <message>
        <source>--style %1: unknown fade style (one of %2).</source>
        <translation>--style %1: unbekannte Ausblendkurve (eine von %2).</translation>
    </message>
    <message>
        <source>--out and --beside exclude each other.</source>
        <translation>--out und --beside schließen einander aus.</translation>
    </message>
    <message>
        <source>say where the results go: --out DIR or --beside.</source>
        <translation>Bitte angeben, wohin die Ergebnisse gehen: --out ORDNER oder --beside.</translation>
    </message>
    <message>
        <source>--out %1: folder does not exist.</source>
        <translation>--out %1: Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>--ext needs an extension, such as mp3 or *.</source>
        <translation>--ext braucht eine Endung, etwa mp3 oder *.</translation>
    </message>
    <message>
        <source>--keep-tree needs --out DIR.</source>
        <translation>--keep-tree braucht --out ORDNER.</translation>
    </message>
    <message>
        <source>--tree-root only has a meaning with --keep-tree.</source>
        <translation>--tree-root hat nur mit --keep-tree eine Bedeutung.</translation>
    </message>
    <message>
        <source>--tree-root %1: folder does not exist.</source>
        <translation>--tree-root %1: Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>--files-from needs a file, or - for standard input.</source>
        <translation>--files-from braucht eine Datei oder - für die Standardeingabe.</translation>
    </message>
    <message>
        <source>--keep-tree with --files-from needs --tree-root DIR.</source>
        <translation>--keep-tree mit --files-from braucht --tree-root ORDNER.</translation>
    </message>
    <message>
        <source>-0 (--null) describes the --files-from list; none was given.</source>
        <translation>-0 (--null) beschreibt die Liste von --files-from; es wurde keine angegeben.</translation>
    </message>
    <message>
        <source>--quiet and --verbose exclude each other.</source>
        <translation>--quiet und --verbose schließen einander aus.</translation>
    </message>
    <message>
        <source>--jobs %1: must be a whole number, 0 or more.</source>
        <translation>--jobs %1: muss eine ganze Zahl ab 0 sein.</translation>
    </message>
    <message>
        <source>no files or folders given.</source>
        <translation>keine Dateien oder Ordner angegeben.</translation>
    </message>
    <message>
        <source>an empty PATH names no file.</source>
        <translation>ein leerer PFAD nennt keine Datei.</translation>
    </message>
    <message>
        <source>- is no PATH: read a list from standard input with --files-from -, or name a file called - as ./-.</source>
        <translation>- ist kein PFAD: eine Liste von der Standardeingabe mit --files-from - lesen, oder eine Datei namens - als ./- angeben.</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>a folder: a list names files, one a line</source>
        <translation>ein Ordner: eine Liste nennt Dateien, eine je Zeile</translation>
    </message>
    <message>
        <source>outside the tree root %1</source>
        <translation>außerhalb der Baumwurzel %1</translation>
    </message>
    <message>
        <source>Running: </source>
        <translation>Starte: </translation>
    </message>
    <message>
        <source>the folder %1 could not be made</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>Skipped: </source>
        <translation>Übersprungen: </translation>
    </message>
    <message>
        <source>Failed: </source>
        <translation>Fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Warning: </source>
        <translation>Warnung: </translation>
    </message>
    <message>
        <source>[%1/%2] Processing: %3 (%4 elapsed</source>
        <translation>[%1/%2] Verarbeite: %3 (%4 vergangen</translation>
    </message>
    <message>
        <source>, about %1 left</source>
        <translation>, noch etwa %1</translation>
    </message>
    <message>
        <source> Left out %1 of an earlier run (NAME_Faded.mp3 beside NAME.mp3).</source>
        <translation> %1 eines früheren Laufs ausgelassen (NAME_Faded.mp3 neben NAME.mp3).</translation>
    </message>
    <message>
        <source>1 result</source>
        <translation>1 Ergebnis</translation>
    </message>
    <message>
        <source>, %1 skipped</source>
        <translation>, %1 übersprungen</translation>
    </message>
    <message>
        <source>Stopped after %1: %2 of %3 faded%4; unfinished files left no output.</source>
        <translation>Angehalten nach %1: %2 von %3 ausgeblendet%4; unfertige Dateien hinterließen keine Ausgabe.</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Done. %1 faded in %2.</source>
        <translation>Fertig. %1 ausgeblendet in %2.</translation>
    </message>
    <message>
        <source>Done. %1 of %2 faded%3, in %4.</source>
        <translation>Fertig. %1 von %2 ausgeblendet%3, in %4.</translation>
    </message>
    <message>
        <source>--files-from %1: %2</source>
        <translation>--files-from %1: %2</translation>
    </message>
    <message>
        <source>brindlemark-cli: Ctrl-C will not clean up: the signal handlers could not be installed.</source>
        <translation>brindlemark-cli: Strg-C räumt nicht auf: Die Signalbehandlung konnte nicht eingerichtet werden.</translation>
    </message>
    <message>
        <source>Stopped; nothing was faded.</source>
        <translation>Angehalten; nichts wurde ausgeblendet.</translation>
    </message>
    <message>
        <source>brindlemark-cli: No files added.</source>
        <translation>brindlemark-cli: Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <source>Also take the paths listed in FILE, one a line (a CR before the line break is no part of the path); - reads standard input. With --beside, NAME_Faded.mp3 listed beside a listed NAME.mp3 is left out.</source>
        <translation>Auch die in DATEI aufgeführten Pfade nehmen, einer je Zeile (ein CR vor dem Zeilenumbruch gehört nicht zum Pfad); - liest die Standardeingabe. Mit --beside bleibt NAME_Faded.mp3 aus, wenn es neben einem aufgeführten NAME.mp3 aufgeführt ist.</translation>
    </message>
    <message>
        <source>Probe each file and print on standard output a shell script: a comment with its output path, then the SoX command, every name quoted byte for byte for a POSIX shell (control characters as $(printf ...)); with --lossless the plan, as comments. Encode nothing, write nothing.</source>
        <translation>Jede Datei prüfen und auf der Standardausgabe ein Shell-Skript ausgeben: einen Kommentar mit ihrem Ausgabepfad, dann den SoX-Befehl, jeder Name Byte für Byte für eine POSIX-Shell maskiert (Steuerzeichen als $(printf ...)); mit --lossless den Plan als Kommentare. Nichts kodieren, nichts schreiben.</translation>
    </message>
    <message>
        <source>its output is complete and was made from it with these settings</source>
        <translation>ihre Ausgabe ist vollständig und wurde mit diesen Einstellungen aus ihr gemacht</translation>
    </message>
    <message>
        <source>no music end found; faded at the end of the file</source>
        <translation>kein Ende der Musik gefunden; am Ende der Datei ausgeblendet</translation>
    </message>
    <message>
        <source>the music ends at %1 s; %2</source>
        <translation>die Musik endet bei %1 s; %2</translation>
    </message>
    <message>
        <source>the tail after it is left out</source>
        <translation>was danach kommt, wird weggelassen</translation>
    </message>
    <message>
        <source>nothing follows it</source>
        <translation>danach kommt nichts</translation>
    </message>
    <message>
        <source>Fades out the end of MP3 files with SoX, each re-encoded as stereo 48 kHz at its own bitrate (measured with ffmpeg). Sources are never changed. Of two files whose outputs would have one name, the later one fails, so that no result takes the place of another.</source>
        <translation>Blendet das Ende von MP3-Dateien mit SoX aus; jede wird als Stereo mit 48 kHz in ihrer eigenen Bitrate (mit ffmpeg gemessen) neu kodiert. Quellen werden nie verändert. Von zwei Dateien, deren Ausgaben denselben Namen hätten, schlägt die spätere fehl, damit kein Ergebnis den Platz eines anderen einnimmt.</translation>
    </message>
    <message>
        <source>Exit status: 0 when every file was faded or skipped, 1 when any failed, 2 for bad usage, 3 when SoX with MP3 support or ffmpeg is missing or unusable and the fade needs it (--lossless needs neither; nothing is written then), 130 when interrupted (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) and 141 when the other end of a pipe closed; a stopped run leaves no partial output.</source>
        <translation>Exit-Status: 0, wenn jede Datei ausgeblendet oder übersprungen wurde, 1, wenn eine fehlschlug, 2 bei falschem Aufruf, 3, wenn SoX mit MP3-Unterstützung oder ffmpeg fehlt oder unbrauchbar ist und die Ausblendung es braucht (--lossless braucht keines von beiden; dann wird nichts geschrieben), 130 nach einer Unterbrechung (Strg-C, SIGTERM, SIGHUP, SIGQUIT) und 141, wenn das andere Ende einer Pipe geschlossen wurde; ein angehaltener Lauf hinterlässt keine halbe Ausgabe.</translation>
    </message>
    <message>
        <source>Progress and messages go to standard error. File names there are printed with control characters escaped: \n, \r, \t and \e, any other as \xHH (hex); a backslash in a name is printed as it is.</source>
        <translation>Fortschritt und Meldungen gehen auf die Standardfehlerausgabe. Dateinamen stehen dort mit maskierten Steuerzeichen: \n, \r, \t und \e, alle anderen als \xHH (hex); ein Backslash im Namen bleibt, wie er ist.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Fade where the music ends, not where the file does: the last stretch that stays under the silence floor (a click shorter than 0.3 s aside) is left out of the copy. A song silent throughout is faded at its end.</source>
        <translation>Dort ausblenden, wo die Musik endet, nicht wo die Datei endet: Der letzte Abschnitt, der unter der Stilleschwelle bleibt (ein Knacken kürzer als 0,3 s ausgenommen), fehlt in der Kopie. Ein durchweg stilles Lied wird an seinem Ende ausgeblendet.</translation>
    </message>
    <message>
        <source>SECONDS</source>
        <translation>SEKUNDEN</translation>
    </message>
    <message>
        <source>STYLE</source>
        <translation>KURVE</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>ORDNER</translation>
    </message>
    <message>
        <source>EXT</source>
        <translation>ENDUNG</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>With --music-end, sound under DB dBFS (RMS over 50 ms) is no music; -120 to 0 (default -50).</source>
        <translation>Mit --music-end gilt Klang unter DB dBFS (RMS über 50 ms) nicht als Musik; -120 bis 0 (Vorgabe -50).</translation>
    </message>
    <message>
        <source>--silence-floor only has a meaning with --music-end.</source>
        <translation>--silence-floor hat nur mit --music-end eine Bedeutung.</translation>
    </message>
    <message>
        <source>--silence-floor %1: must be a level in dBFS from -120 to 0.</source>
        <translation>--silence-floor %1: muss ein Pegel in dBFS von -120 bis 0 sein.</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n results</source>
        <translation>
            <numerusform>%n Ergebnis</numerusform>
            <numerusform>%n Ergebnisse</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n would be skipped (output up to date)</source>
        <translation>
            <numerusform>, %n würde übersprungen (Ausgabe aktuell)</numerusform>
            <numerusform>, %n würden übersprungen (Ausgabe aktuell)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n skipped (output up to date)</source>
        <translation>
            <numerusform>, %n übersprungen (Ausgabe aktuell)</numerusform>
            <numerusform>, %n übersprungen (Ausgabe aktuell)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Dry run: %n of %1 would be faded%2; nothing was written.</source>
        <translation>
            <numerusform>Probelauf: %n von %1 würde ausgeblendet%2; nichts wurde geschrieben.</numerusform>
            <numerusform>Probelauf: %n von %1 würden ausgeblendet%2; nichts wurde geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>Fade without re-encoding: lower the gain of the last MP3 frames in 1.5 dB steps. Instant; the copy keeps the source&apos;s format, quality and tags. MPEG Layer III files only.</source>
        <translation>Ohne Neukodierung ausblenden: die Verstärkung der letzten MP3-Frames in Schritten von 1,5 dB senken. Sofort fertig; die Kopie behält Format, Qualität und Tags der Quelle. Nur MPEG-Layer-III-Dateien.</translation>
    </message>
    <message>
        <source> (--keep-tree keeps their folders apart)</source>
        <translation> (--keep-tree hält ihre Ordner auseinander)</translation>
    </message>
    <message>
        <source>the run was stopped before this file started</source>
        <translation>der Lauf wurde angehalten, bevor diese Datei begann</translation>
    </message>
    <message>
        <source>Stopped after %1: %2 of %3 printed%4; nothing was written.</source>
        <translation>Angehalten nach %1: %2 von %3 ausgegeben%4; nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>1 file by its rules (names beginning with ~, hidden writable files)</source>
        <translation>1 Datei nach ihren Regeln (Namen, die mit ~ beginnen, versteckte beschreibbare Dateien)</translation>
    </message>
    <message>
        <source>1 name it cannot take</source>
        <translation>1 Namen, den sie nicht aufnehmen kann</translation>
    </message>
    <message>
        <source> The folder walk left out %1</source>
        <translation> Der Ordnerdurchlauf ließ %1 aus</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>; --verbose names them.</source>
        <translation>; --verbose nennt sie.</translation>
    </message>
    <message>
        <source>Left out: </source>
        <translation>Ausgelassen: </translation>
    </message>
    <message numerus="yes">
        <source>%n files by its rules (names beginning with ~, hidden writable files)</source>
        <translation>
            <numerusform>%n Datei nach ihren Regeln (Namen, die mit ~ beginnen, versteckte beschreibbare Dateien)</numerusform>
            <numerusform>%n Dateien nach ihren Regeln (Namen, die mit ~ beginnen, versteckte beschreibbare Dateien)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n names it cannot take</source>
        <translation>
            <numerusform>%n Namen, den sie nicht aufnehmen kann</numerusform>
            <numerusform>%n Namen, die sie nicht aufnehmen kann</numerusform>
        </translation>
    </message>
    <message>
        <source>Leave out files whose output is complete and was made from the source as it is now with the same engine, length, style, music end and --keep-format; they count as skipped. Any other output is faded again.</source>
        <translation>Dateien auslassen, deren Ausgabe vollständig ist und aus der Quelle, wie sie jetzt ist, mit derselben Methode, Länge, Form, demselben Ende der Musik und --keep-format gemacht wurde; sie zählen als übersprungen. Jede andere Ausgabe wird neu ausgeblendet.</translation>
    </message>
    <message>
        <source>Each result keeps its source&apos;s format: container, codec, sample rate, channels and sample format, and its name and extension (beside the source NAME_Faded.EXT, and NAME_Faded.EXT found there beside NAME.EXT is left out). Without it every result is a stereo 48 kHz MP3.</source>
        <translation>Jedes Ergebnis behält das Format seiner Quelle: Container, Codec, Abtastrate, Kanäle und Sampleformat, dazu ihren Namen und ihre Endung (neben der Quelle NAME_Faded.EXT; ein dort neben NAME.EXT gefundenes NAME_Faded.EXT bleibt aus). Ohne diese Option ist jedes Ergebnis eine Stereo-MP3 mit 48 kHz.</translation>
    </message>
    <message>
        <source> Left out %1 of an earlier run (NAME_Faded.EXT beside NAME.EXT).</source>
        <translation> %1 eines früheren Laufs ausgelassen (NAME_Faded.EXT neben NAME.EXT).</translation>
    </message>
    <message>
        <source>With --json, standard output holds one JSON object per file, on one line, as each file finishes, and nothing else; a stopped run gives each file it did not finish one too. Its fields: &quot;source&quot; and &quot;output&quot; (paths; &quot;output&quot; is &quot;&quot; for a file that failed or stopped: it leaves none), &quot;status&quot; (&quot;done&quot;, &quot;failed&quot;, &quot;skipped&quot; or &quot;stopped&quot;), &quot;reason&quot; (why it failed, stopped or was skipped, else &quot;&quot;), &quot;warnings&quot; (a list of texts), &quot;engine&quot; (what wrote the output: &quot;reencode&quot;, &quot;frame-gain&quot; or, keeping the format, the engine for it, such as &quot;ffmpeg-keep&quot;), &quot;format&quot; (the output&apos;s audio as ffmpeg names its codec, such as &quot;mp3&quot; or &quot;flac&quot;; &quot;&quot; when there is no output), &quot;seconds&quot; (time spent on the file), &quot;command&quot; (the tool&apos;s program and arguments; [] when none was reached). With --music-end also &quot;music_end&quot; (seconds, or null when none was found) and &quot;tail_left_out&quot; (true when the copy leaves out what follows the music).</source>
        <translation>Mit --json steht auf der Standardausgabe ein JSON-Objekt je Datei, in einer Zeile, sobald die Datei fertig ist, und sonst nichts; ein angehaltener Lauf gibt auch jeder Datei, die er nicht beendet hat, eines. Seine Felder: &quot;source&quot; und &quot;output&quot; (Pfade; &quot;output&quot; ist &quot;&quot; für eine Datei, die fehlschlug oder angehalten wurde: sie hinterlässt keine), &quot;status&quot; (&quot;done&quot;, &quot;failed&quot;, &quot;skipped&quot; oder &quot;stopped&quot;), &quot;reason&quot; (warum sie fehlschlug, angehalten oder übersprungen wurde, sonst &quot;&quot;), &quot;warnings&quot; (eine Liste von Texten), &quot;engine&quot; (was die Ausgabe geschrieben hat: &quot;reencode&quot;, &quot;frame-gain&quot; oder, wenn das Format beibehalten wird, die Methode dafür, etwa &quot;ffmpeg-keep&quot;), &quot;format&quot; (der Ton der Ausgabe, wie ffmpeg seinen Codec nennt, etwa &quot;mp3&quot; oder &quot;flac&quot;; &quot;&quot;, wenn es keine Ausgabe gibt), &quot;seconds&quot; (Zeit für die Datei), &quot;command&quot; (Programm und Argumente des Werkzeugs; [], wenn keines erreicht wurde). Mit --music-end auch &quot;music_end&quot; (Sekunden, oder null, wenn keines gefunden wurde) und &quot;tail_left_out&quot; (true, wenn die Kopie weglässt, was der Musik folgt).</translation>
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
    <message>
        <source>PATH</source>
        <translation>PFAD</translation>
    </message>
    <message>
        <source>[PATH...]</source>
        <translation>[PFAD...]</translation>
    </message>
    <message>
        <source>brindlemark: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); brindlemark-cli fades without one.</source>
        <translation>brindlemark: keine Anzeige, auf der sich das Fenster öffnen ließe (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt); brindlemark-cli blendet ohne eine aus.</translation>
    </message>
</context>
</TS>
