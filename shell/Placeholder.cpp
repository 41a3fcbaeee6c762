// Keeps the shell library non-empty until the main loop lands.
