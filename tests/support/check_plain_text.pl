#!/usr/bin/perl
# Outside text (the back end, an agent, a file, the user) reaches the screen as plain text only.
# Two ways in are checked here, in every file under src/:
#
# - Tooltips. Qt takes a tooltip for rich text as soon as it looks like HTML, and rich text loads
#   what it names. Every tooltip goes through the plain path in src/widgets/common/plain_text.h
#   (setPlainToolTip, showPlainToolTip); no other file calls setToolTip, QToolTip::showText,
#   setTabToolTip, setStatusTip, setWhatsThis or uses Qt::ToolTipRole.
# - Texts that take "&" as a shortcut marker: menu entries, buttons, check boxes, tabs. Each text
#   given to addAction, addMenu, addTab, insertTab, setTabText or to a new QAction, QPushButton,
#   QCheckBox, QRadioButton or QGroupBox is a literal of our own (no .arg(), no joins) or passes
#   through literalAmpersands(). A call that passes no text at all (an existing action, a line
#   edit's icon) says so with the comment "// no text" on its first line.
# - Labels. A QLabel left on its automatic format takes a text that looks like HTML for rich text.
#   Every QLabel made with a text, or given one later, has its format set (the kit's ToneLabel and
#   ElidedLabel are plain already).
#
# Prints every call that breaks the rule and fails when there is one.
use strict;
use warnings;
use File::Find;

my $root = shift or die "usage: $0 <source dir>\n";
my $plainPath = "src/widgets/common/plain_text.cpp";
my @files;
find(sub { push @files, $File::Find::name if /\.(cpp|h)$/ }, "$root/src");

my $found = 0;

sub report {
    my ($file, $text, $pos, $why) = @_;
    my $line = 1 + (substr($text, 0, $pos) =~ tr/\n//);
    (my $shown = $file) =~ s{^\Q$root\E/}{};
    print "$shown:$line: $why\n";
    $found = 1;
}

# Comments and the insides of string literals blanked (newlines kept, so positions and line
# numbers stay); a literal becomes "" so that its presence can still be seen.
sub code_only {
    my ($text) = @_;
    $text =~ s{
        (//[^\n]*)
      | (/\*.*?\*/)
      | ("(?:\\.|[^"\\\n])*")
      | ('(?:\\.|[^'\\\n])*')
    }{
        defined $1 ? ' ' x length($1)
      : defined $2 ? ($2 =~ s/[^\n]/ /gr)
      : defined $3 ? '""' . (' ' x (length($3) - 2))
      : "' '" . (' ' x (length($4) - 3))
    }gsex;
    return $text;
}

# The argument text of the call whose "(" is at $open, up to its matching ")".
sub arguments {
    my ($code, $open) = @_;
    my $depth = 0;
    for (my $i = $open; $i < length($code); ++$i) {
        my $c = substr($code, $i, 1);
        ++$depth if $c eq '(';
        if ($c eq ')') {
            --$depth;
            return substr($code, $open + 1, $i - $open - 1) if $depth == 0;
        }
    }
    return substr($code, $open + 1);
}

# The top-level arguments of an argument text.
sub split_arguments {
    my ($args) = @_;
    my @parts = ('');
    my $depth = 0;
    for my $c (split //, $args) {
        $depth += ($c eq '(' || $c eq '[' || $c eq '{') ? 1 : ($c eq ')' || $c eq ']' || $c eq '}') ? -1 : 0;
        if ($c eq ',' && $depth == 0) { push @parts, ''; next; }
        $parts[-1] .= $c;
    }
    return @parts;
}

# Whether the arguments carry only texts of our own or texts made literal: at least one argument
# is a literal (in its string wrappers only) or passes through literalAmpersands(), and no
# argument mixes a literal with anything else (a .arg(), a join, a replace). Arguments without a
# literal are taken for what the call needs besides its text (a parent, an icon, a value).
sub texts_are_plain {
    my ($args) = @_;
    my $texts = 0;
    for my $arg (split_arguments($args)) {
        if ($arg =~ /^\s*literalAmpersands\s*\(/) {
            ++$texts;
            next;
        }
        next unless $arg =~ /""/;
        next if $arg =~ /^\s*\[/;    # a lambda: what it does with its own literals is no text here
        (my $rest = $arg) =~ s/\b(QStringLiteral|QLatin1String|QString::fromUtf8|QString|tr|u8|u)\b|""|_s\b|[\s()]//g;
        $rest =~ s/^[A-Za-z_][\w.]*\?|://g;    # a choice between literals
        return 0 if $rest ne '';
        ++$texts;
    }
    return $texts > 0;
}

# A literal that would lose its "&" to a shortcut marker.
sub literal_with_marker {
    my ($originalArgs) = @_;
    while ($originalArgs =~ /"((?:\\.|[^"\\\n])*)"/g) {
        my $literal = $1;
        return $literal if ($literal =~ s/&&//gr) =~ /&/;
    }
    return undef;
}

my $tooltipCalls = qr/\b(setToolTip|QToolTip::showText|setTabToolTip|setStatusTip|setWhatsThis)\s*\(|\bQt::ToolTipRole\b/;
my $mnemonicCalls = qr/(?:\b(addAction|addMenu|addTab|insertTab|setTabText)|\bnew\s+(QAction|QPushButton|QCheckBox|QRadioButton|QGroupBox))\s*\(/;

for my $file (sort @files) {
    open(my $fh, '<', $file) or die "$file: $!\n";
    my $text = do { local $/; <$fh> };
    close $fh;
    my $code = code_only($text);
    my $relative = $file =~ s{^\Q$root\E/}{}r;

    if ($relative ne $plainPath) {
        while ($code =~ /$tooltipCalls/g) {
            report($file, $code, $-[0],
                   ($1 // 'Qt::ToolTipRole') . ": a tooltip set past the plain path (use setPlainToolTip or showPlainToolTip)");
        }
    }

    while ($code =~ /\b(\w+)\s*=\s*new\s+QLabel\b\s*(\(([^()]*)\))?/g) {
        my ($name, $at, $args) = ($1, $-[0], $3 // '');
        # Made with a parent only (this, parent, a member widget) or nothing: a text comes later.
        my $hasText = $args !~ /^\s*(this|\w*[Pp]arent|m_\w+)?\s*$/ || $code =~ /\b\Q$name\E->setText\s*\(/;
        next unless $hasText;
        next if $code =~ /\b\Q$name\E->setTextFormat\s*\(/;
        report($file, $code, $at, "QLabel $name: shows a text on the automatic format (set Qt::PlainText, or use ToneLabel)");
    }

    while ($code =~ /$mnemonicCalls/g) {
        my ($at, $open, $name) = ($-[0], $+[0] - 1, $1 // "new $2");
        my $args = arguments($code, $open);
        # A declaration or definition of a function of that name, not a call.
        next if $args =~ /\bconst\s+QString\s*&/;
        my $lineStart = rindex($text, "\n", $at) + 1;
        my $lineEnd = index($text, "\n", $at);
        my $line = substr($text, $lineStart, ($lineEnd < 0 ? length($text) : $lineEnd) - $lineStart);
        next if $line =~ m{//\s*no text\b};
        # A line edit's icon action takes no text.
        next if $args =~ /\bQLineEdit::\w+Position\b/;
        if (defined(my $literal = literal_with_marker(substr($text, $open + 1, length($args))))) {
            report($file, $code, $at, "$name: \"$literal\" would show its '&' as a shortcut marker (write '&&')");
            next;
        }
        next if texts_are_plain($args);
        report($file, $code, $at, "$name: a text that is not a literal of our own reaches a shortcut-taking "
                                  . "control (wrap it in literalAmpersands)");
    }
}

if ($found) {
    print STDERR "Outside text could reach the screen as markup or with '&' taken as a shortcut (see above).\n";
    exit 1;
}
print "Plain text: every tooltip goes the plain path; every shortcut-taking text is ours or literal.\n";
