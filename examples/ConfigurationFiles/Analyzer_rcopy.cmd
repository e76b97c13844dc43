rem Copies the analyzer set-ups of this project to the instrument.
robocopy ConfigurationFiles\Analyzer \\%1\user /E
