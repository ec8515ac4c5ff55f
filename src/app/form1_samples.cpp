// The example files that ship beside the program.
#include "form1.h"

#include "app/idialogs.h"

#include "samples/samplefiles.h"

void Form1::RecordSampleFiles()
{
    SampleFiles::RecordSamples(m_settings, m_programFolder);
}

void Form1::PushButton11_Click()
{
    SampleFiles::LoadSamples(m_files, m_settings, m_programFolder, m_dialogs,
                             [this](const QString &folder) { m_dialogs.OpenFolder(folder); });
}
