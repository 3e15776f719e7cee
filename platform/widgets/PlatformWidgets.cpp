// Placeholder translation unit; replaced by the real sources.
