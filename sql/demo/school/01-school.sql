/* The demo school of `./run browser`, grown from the fixture's seed (school
   4294967301 with its stage 4294967302, classes "5А" and "5Б" and the staff
   object 4294967309): the school's names, a second stage, the classes "1А",
   "1Б" and "9В", about thirty pupils, a director and five teachers with their
   positions, and the demo user. New ids come from the fixture's generator.
   The DEMO_ procedures stay in the database for the scripts that follow.

   The tree is a school's: every class stands in the class group of its year
   ("1 классы", "5 классы", …) under its stage, and the school holds the
   folders "Выбывшие" (type 81) and "Выпуск" (type 82), where a departure
   puts a pupil (12-pupil-movement.sql). The movement commands of a pupil's
   bar go by that place: in a class of a group "Перевести", "Выбытие" and
   "Отменить последнее движение", in a folder "Вернуть" and "Отменить
   последнее движение". */

INSERT INTO FX_USER (USER_ID, FIO) VALUES (10, 'Белова Ольга Николаевна');

/* Positions of the staff: a list parameter of the employee's tab. */
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, SIZE_CAPTION, LIST_ID, LIST_EDIT_TYPE, EDIT_MASK, TAG,
                      DO_FUNC, DO_CHECK, DO_CHECK_EVENT, COLOR, BKG_COLOR, COST, REFRESH_FLAG)
  VALUES (3030, 6, 'Должность', NULL, 51, 0, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (14, 3030, 6, 6, 1, 0, 0, 1);
/* The fixture's own post parameter would be a second "Должность" row of the
   employee's card that nothing here fills. */
DELETE FROM FX_TYPE_PARAM WHERE TYPE_ID = 14 AND PARAM_ID = 69;
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 51, 'ru', NULL, 'Директор', NULL, NULL, 1, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 51, 'ru', NULL, 'Учитель начальных классов', NULL, NULL, 2, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 51, 'ru', NULL, 'Учитель русского языка и литературы', NULL, NULL, 3, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 51, 'ru', NULL, 'Учитель математики', NULL, NULL, 4, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 51, 'ru', NULL, 'Учитель истории', NULL, NULL, 5, 0, 0, 0);
COMMIT;

/* A class holds classes (a class group holds the classes of its year); the
   school holds the two folders of the pupils who left, each named by
   parameter 3250, which hold pupils but are never added by hand. */
INSERT INTO FX_TYPE (TYPE_ID, TYPE_CAPTION, TAG, COLOR, TYPE_ORDER) VALUES (81, 'Выбывшие', NULL, NULL, 2);
INSERT INTO FX_TYPE (TYPE_ID, TYPE_CAPTION, TAG, COLOR, TYPE_ORDER) VALUES (82, 'Выпуск', NULL, NULL, 2);
INSERT INTO FX_TAB (TAB_ID, TYPE_ID, TAB_NUM, TAB_CAPTION) VALUES (3250, 81, 1, 'Выбывшие');
INSERT INTO FX_TAB (TAB_ID, TYPE_ID, TAB_NUM, TAB_CAPTION) VALUES (3251, 82, 1, 'Выпуск');
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, DO_CHECK) VALUES (3250, 8, 'Название', 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (81, 3250, 3250, 1, 1, 1, 1, 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (82, 3250, 3251, 1, 1, 1, 1, 0);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, TAB_ID) VALUES (1, 3200, 8, 8, NULL);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, IS_ADD, IS_CUT, IS_COPY, IS_LINK, TAB_ID)
  VALUES (1, 3190, 2, 81, 0, 0, 0, 0, NULL);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, IS_ADD, IS_CUT, IS_COPY, IS_LINK, TAB_ID)
  VALUES (1, 3191, 2, 82, 0, 0, 0, 0, NULL);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, IS_ADD, TAB_ID) VALUES (1, 3192, 81, 10, 0, NULL);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, IS_ADD, TAB_ID) VALUES (1, 3193, 82, 10, 0, NULL);
COMMIT;

SET TERM ^ ;

/* The first day of the school year the demo is set up in (1 September of
   this year from September on, of the last year before): the demo's history
   starts there, so that what a newcomer opens holds the demo's data on any
   date of that school year. It is kept in DEMO_YEAR, so that the set-up, its
   marker and the tests read the year the demo holds, whatever day it is
   now; scripts/demo-school sets the demo up anew once that year has
   passed. MADE_ON is the day the set-up ran: what the demo holds relative to
   that day (a password that expired the day before) is dated from it, and
   the tests read it from here, whatever day they run on. */
CREATE TABLE DEMO_YEAR (
  FIRST_DAY DATE NOT NULL,
  MADE_ON DATE NOT NULL
)^

INSERT INTO DEMO_YEAR (FIRST_DAY, MADE_ON)
  VALUES (CAST((EXTRACT(YEAR FROM CURRENT_DATE) - IIF(EXTRACT(MONTH FROM CURRENT_DATE) < 9, 1, 0)) || '-09-01'
               AS DATE), CURRENT_DATE)^

CREATE FUNCTION DEMO_SCHOOL_YEAR RETURNS DATE
AS
DECLARE D DATE;
BEGIN
  SELECT FIRST 1 FIRST_DAY FROM DEMO_YEAR INTO :D;
  RETURN D;
END^

/* A day as "dd.mm.yyyy". */
CREATE FUNCTION DEMO_DATE_TEXT (A_DAY DATE) RETURNS VARCHAR(10)
AS
BEGIN
  RETURN LPAD(EXTRACT(DAY FROM A_DAY), 2, '0') || '.' || LPAD(EXTRACT(MONTH FROM A_DAY), 2, '0') || '.'
    || EXTRACT(YEAR FROM A_DAY);
END^

/* A day the demo's scripts write as it was in the school year 2024/25 (a
   first-grader's birthday, the date of his birth certificate), moved by as
   many years as the demo's school year is later: the first-graders are six or seven
   on their first 1 September in every school year. The other classes keep
   their pupils' birthdays: Tarnel's demo, set up once, knows "5А" by them,
   and the synchronisation matches its pupils on them. */
CREATE FUNCTION DEMO_DAY (A_DAY VARCHAR(10)) RETURNS VARCHAR(10)
AS
BEGIN
  RETURN DEMO_DATE_TEXT(DATEADD(EXTRACT(YEAR FROM DEMO_SCHOOL_YEAR()) - 2024 YEAR TO CAST(A_DAY AS DATE)));
END^

/* The demo's week timetable: the first Monday of the demo's school year, on
   or after its 1 September. */
CREATE FUNCTION DEMO_WEEK_START RETURNS DATE
AS
DECLARE D DATE;
BEGIN
  D = DEMO_SCHOOL_YEAR();
  RETURN DATEADD(MOD(8 - EXTRACT(WEEKDAY FROM D), 7) DAY TO D);
END^

/* "Неделя с 07.09.2026": the demo week's name. */
CREATE FUNCTION DEMO_WEEK_NAME RETURNS VARCHAR(30)
AS
BEGIN
  RETURN 'Неделя с ' || DEMO_DATE_TEXT(DEMO_WEEK_START());
END^

/* "Учебный план основного общего образования 2026/2027": the demo
   curriculum's name. */
CREATE FUNCTION DEMO_CURRICULUM_NAME RETURNS VARCHAR(100)
AS
DECLARE Y INTEGER;
BEGIN
  Y = EXTRACT(YEAR FROM DEMO_SCHOOL_YEAR());
  RETURN 'Учебный план основного общего образования ' || Y || '/' || (Y + 1);
END^

/* The live object whose text parameter holds the value (the demo's names are
   unique); refused when there is none. */
CREATE PROCEDURE DEMO_FIND (A_PARAM_ID BIGINT, A_VAL VARCHAR(255))
RETURNS (OBJ_ID BIGINT)
AS
BEGIN
  SELECT FIRST 1 V.OBJ_ID FROM VALS V
    WHERE V.PARAM_ID = :A_PARAM_ID AND V.VAL = :A_VAL AND V.IS_DEL = 0
      AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = V.OBJ_ID AND L.DATE_DEL IS NULL)
    INTO :OBJ_ID;
  IF (OBJ_ID IS NULL) THEN
    EXCEPTION FX_REFUSED 'Нет объекта со значением «' || A_VAL || '»';
END^

/* A list value by its text; refused when there is none. */
CREATE PROCEDURE DEMO_LISTVAL (A_LIST_ID INTEGER, A_VAL VARCHAR(255))
RETURNS (LISTVAL_ID BIGINT)
AS
BEGIN
  SELECT FIRST 1 LISTVAL_ID FROM LISTVALS WHERE LIST_ID = :A_LIST_ID AND VAL = :A_VAL AND IS_DEL = 0
    INTO :LISTVAL_ID;
  IF (LISTVAL_ID IS NULL) THEN
    EXCEPTION FX_REFUSED 'Нет значения «' || A_VAL || '» в списке ' || A_LIST_ID;
END^

/* A new object under the parent, written by the demo user, with its first
   value. */
CREATE PROCEDURE DEMO_ADD (A_PARENT_ID BIGINT, A_TYPE_ID BIGINT, A_PARAM_ID BIGINT, A_VAL VARCHAR(1000))
RETURNS (OBJ_ID BIGINT)
AS
DECLARE L BIGINT;
BEGIN
  SELECT OBJ_ID, LINK_ID FROM FX_NEW_OBJECT(:A_PARENT_ID, :A_TYPE_ID, 10, 0,
                                            DATEADD(8 HOUR TO CAST(DEMO_SCHOOL_YEAR() AS TIMESTAMP)), NULL, NULL)
    INTO :OBJ_ID, :L;
  EXECUTE PROCEDURE FX_SET_VALUE(:A_PARAM_ID, :OBJ_ID, :A_VAL, 10);
END^

/* Another live link of an existing object (a teacher under a class). */
CREATE PROCEDURE DEMO_LINK (A_PARENT_ID BIGINT, A_OBJ_ID BIGINT)
AS
BEGIN
  INSERT INTO LINKS (LINK_ID, PARENT_ID, OBJ_ID, USER_ID, DATE_INS, COST, IS_REPL)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :A_PARENT_ID, :A_OBJ_ID, 10,
            DATEADD(8 HOUR TO CAST(DEMO_SCHOOL_YEAR() AS TIMESTAMP)), 0, 0);
END^

/* A stage of education under the school. */
CREATE PROCEDURE DEMO_STAGE (A_NAME VARCHAR(255))
AS
DECLARE S BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_ADD(4294967301, 77, 3001, :A_NAME) RETURNING_VALUES :S;
END^

/* The class group of the class's year ("5 классы" for "5А") under the
   stage, made when the stage has none yet. */
CREATE PROCEDURE DEMO_CLASS_GROUP (A_STAGE_ID BIGINT, A_CLASS VARCHAR(20))
RETURNS (OBJ_ID BIGINT)
AS
DECLARE G VARCHAR(30);
BEGIN
  G = LEFT(:A_CLASS, CHAR_LENGTH(:A_CLASS) - 1) || ' классы';
  OBJ_ID = NULL;
  SELECT FIRST 1 V.OBJ_ID FROM VALS V JOIN LINKS L ON L.OBJ_ID = V.OBJ_ID AND L.DATE_DEL IS NULL
    WHERE L.PARENT_ID = :A_STAGE_ID AND V.PARAM_ID = 48 AND V.VAL = :G AND V.IS_DEL = 0
    INTO :OBJ_ID;
  IF (OBJ_ID IS NULL) THEN
    EXECUTE PROCEDURE DEMO_ADD(:A_STAGE_ID, 8, 48, :G) RETURNING_VALUES :OBJ_ID;
END^

/* A class in its class group under the stage of that name. */
CREATE PROCEDURE DEMO_CLASS (A_STAGE VARCHAR(255), A_NAME VARCHAR(20))
AS
DECLARE S BIGINT;
DECLARE C BIGINT;
DECLARE K BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(3001, :A_STAGE) RETURNING_VALUES :S;
  EXECUTE PROCEDURE DEMO_CLASS_GROUP(:S, :A_NAME) RETURNING_VALUES :S;
  EXECUTE PROCEDURE DEMO_ADD(:S, 8, 48, :A_NAME) RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_LISTVAL(25, 'Общеобразовательный') RETURNING_VALUES :K;
  EXECUTE PROCEDURE FX_SET_VALUE(49, :C, :K, 10);
END^

/* A pupil of the class: surname, name, patronymic (Null: none), birthday
   (DD.MM.YYYY) and sex ('М' or 'Ж'). */
CREATE PROCEDURE DEMO_PUPIL (A_CLASS VARCHAR(20), A_SURNAME VARCHAR(100), A_NAME VARCHAR(100),
                             A_PATRONYMIC VARCHAR(100), A_BIRTHDAY VARCHAR(10), A_SEX CHAR(1))
AS
DECLARE C BIGINT;
DECLARE P BIGINT;
DECLARE S BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(48, :A_CLASS) RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_ADD(:C, 10, 55, :A_SURNAME) RETURNING_VALUES :P;
  EXECUTE PROCEDURE FX_SET_VALUE(56, :P, :A_NAME, 10);
  IF (A_PATRONYMIC IS NOT NULL) THEN
    EXECUTE PROCEDURE FX_SET_VALUE(57, :P, :A_PATRONYMIC, 10);
  /* A first class's pupils are dated from the demo's school year. */
  EXECUTE PROCEDURE FX_SET_VALUE(89, :P,
                                 IIF(:A_CLASS SIMILAR TO '1[^0-9]%', DEMO_DAY(:A_BIRTHDAY), :A_BIRTHDAY), 10);
  EXECUTE PROCEDURE DEMO_LISTVAL(30, IIF(:A_SEX = 'Ж', 'Женский', 'Мужской')) RETURNING_VALUES :S;
  EXECUTE PROCEDURE FX_SET_VALUE(88, :P, :S, 10);
END^

/* An identity document of the pupil with that surname (shown in the grid of
   the pupil's tab "Документы"). */
CREATE PROCEDURE DEMO_DOCUMENT (A_SURNAME VARCHAR(100), A_KIND VARCHAR(255), A_SERIES VARCHAR(20),
                                A_NUMBER VARCHAR(20), A_ISSUED VARCHAR(10))
AS
DECLARE P BIGINT;
DECLARE D BIGINT;
DECLARE K BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(55, :A_SURNAME) RETURNING_VALUES :P;
  EXECUTE PROCEDURE DEMO_LISTVAL(143, :A_KIND) RETURNING_VALUES :K;
  EXECUTE PROCEDURE DEMO_ADD(:P, 79, 441, :K) RETURNING_VALUES :D;
  EXECUTE PROCEDURE FX_SET_VALUE(442, :D, :A_SERIES, 10);
  EXECUTE PROCEDURE FX_SET_VALUE(559, :D, :A_NUMBER, 10);
  EXECUTE PROCEDURE FX_SET_VALUE(560, :D, :A_ISSUED, 10);
END^

/* The position of the employee with that surname. */
CREATE PROCEDURE DEMO_POSITION (A_SURNAME VARCHAR(100), A_POSITION VARCHAR(255))
AS
DECLARE W BIGINT;
DECLARE K BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(59, :A_SURNAME) RETURNING_VALUES :W;
  EXECUTE PROCEDURE DEMO_LISTVAL(51, :A_POSITION) RETURNING_VALUES :K;
  EXECUTE PROCEDURE FX_SET_VALUE(3030, :W, :K, 10);
END^

/* An employee of the school's staff with the date of hiring and position. */
CREATE PROCEDURE DEMO_WORKER (A_SURNAME VARCHAR(100), A_NAME VARCHAR(100), A_PATRONYMIC VARCHAR(100),
                              A_HIRED VARCHAR(10), A_POSITION VARCHAR(255))
AS
DECLARE W BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_ADD(4294967309, 14, 59, :A_SURNAME) RETURNING_VALUES :W;
  EXECUTE PROCEDURE FX_SET_VALUE(60, :W, :A_NAME, 10);
  EXECUTE PROCEDURE FX_SET_VALUE(61, :W, :A_PATRONYMIC, 10);
  EXECUTE PROCEDURE FX_SET_VALUE(73, :W, :A_HIRED, 10);
  EXECUTE PROCEDURE DEMO_POSITION(:A_SURNAME, :A_POSITION);
END^

/* The employee with that surname as the class's teacher, under the class. */
CREATE PROCEDURE DEMO_CLASS_TEACHER (A_CLASS VARCHAR(20), A_SURNAME VARCHAR(100))
AS
DECLARE C BIGINT;
DECLARE W BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_FIND(48, :A_CLASS) RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_FIND(59, :A_SURNAME) RETURNING_VALUES :W;
  EXECUTE PROCEDURE DEMO_LINK(:C, :W);
END^

/* A button at the end of the bar the type shows, the bar of its first rule in
   SEQ order; a first rule without a bar is given A_NEW_BAR first. */
CREATE PROCEDURE DEMO_BUTTON (A_TYPE_ID BIGINT, A_NEW_BAR BIGINT, A_CAPTION VARCHAR(255), A_ICON INTEGER,
                              A_TAG VARCHAR(50), A_FUNC VARCHAR(50))
AS
DECLARE S INTEGER;
DECLARE B BIGINT;
BEGIN
  SELECT FIRST 1 SEQ, BAR_ID FROM FX_TYPE_RULE WHERE LEVEL_ID = 1 AND TYPE_ID = :A_TYPE_ID ORDER BY SEQ
    INTO :S, :B;
  IF (B IS NULL AND A_NEW_BAR IS NOT NULL) THEN
  BEGIN
    B = A_NEW_BAR;
    UPDATE FX_TYPE_RULE SET BAR_ID = :B WHERE LEVEL_ID = 1 AND TYPE_ID = :A_TYPE_ID AND SEQ = :S;
  END
  INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
    SELECT 1, :B, COALESCE(MAX(SORT_ORDER), 0) + 1, :A_CAPTION, :A_ICON, :A_TAG, :A_FUNC
      FROM FX_BAR WHERE LEVEL_ID = 1 AND BAR_ID = :B;
END^

SET TERM ; ^
COMMIT;

/* The school's names. */
EXECUTE PROCEDURE FX_SET_VALUE(2, 4294967301, 'МБОУ СОШ № 12', 10);
EXECUTE PROCEDURE FX_SET_VALUE(5, 4294967301, 'Муниципальное бюджетное общеобразовательное учреждение «Средняя общеобразовательная школа № 12»', 10);
EXECUTE PROCEDURE FX_SET_VALUE(17, 4294967301, '12', 10);

/* The seed's classes go into their group, the folders of the pupils who
   left under the school. */
SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE G BIGINT;
DECLARE F BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_CLASS_GROUP(4294967302, '5А') RETURNING_VALUES :G;
  UPDATE LINKS SET PARENT_ID = :G WHERE OBJ_ID IN (4294967303, 4294967304) AND PARENT_ID = 4294967302
    AND DATE_DEL IS NULL;
  EXECUTE PROCEDURE DEMO_ADD(4294967301, 81, 3250, 'Выбывшие') RETURNING_VALUES :F;
  EXECUTE PROCEDURE DEMO_ADD(4294967301, 82, 3250, 'Выпуск') RETURNING_VALUES :F;
END^
SET TERM ; ^

/* The second stage and the new classes. */
EXECUTE PROCEDURE DEMO_STAGE('Начальное общее образование');
EXECUTE PROCEDURE DEMO_CLASS('Начальное общее образование', '1А');
EXECUTE PROCEDURE DEMO_CLASS('Начальное общее образование', '1Б');
EXECUTE PROCEDURE DEMO_CLASS('Основное общее образование', '9В');

/* Pupils; "5А" has three from the fixture's seed. The first three of "5А"
   are the pupils of the demo's environment database (tools/demo-setup), with
   the same sex and birthday, so that Halvex keeps their rows. */
EXECUTE PROCEDURE DEMO_PUPIL('5А', 'Соколова', 'Анна', NULL, '18.02.2014', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('5А', 'Морозов', 'Илья', NULL, '07.10.2013', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('5А', 'Лебедева', 'Мария', NULL, '25.05.2014', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Абрамов', 'Кирилл', 'Денисович', '14.02.2017', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Васильева', 'Полина', 'Игоревна', '03.06.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Гусев', 'Тимофей', 'Алексеевич', '21.09.2017', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Егорова', 'Варвара', 'Максимовна', '11.01.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Жуков', 'Матвей', 'Романович', '29.04.2017', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Зайцева', 'Ульяна', 'Сергеевна', '17.07.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1А', 'Комаров', 'Святослав', 'Ильич', '08.12.2016', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Лаврентьева', 'Алиса', 'Дмитриевна', '25.03.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Медведев', 'Ярослав', 'Андреевич', '02.08.2017', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Никитина', 'Ксения', 'Павловна', '19.05.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Орлов', 'Григорий', 'Евгеньевич', '30.10.2017', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Павлова', 'Есения', NULL, '12.02.2017', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('1Б', 'Рябов', 'Фёдор', 'Олегович', '06.11.2016', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('5А', 'Фёдорова', 'Дарья', 'Антоновна', '09.09.2013', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('5А', 'Цветков', 'Арсений', 'Витальевич', '23.04.2014', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Чернова', 'Злата', 'Кирилловна', '14.10.2013', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Шубин', 'Всеволод', 'Артёмович', '01.03.2014', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Щербакова', 'Милана', 'Руслановна', '27.06.2014', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Юдин', 'Леонид', 'Станиславович', '15.12.2013', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Яковлева', 'Таисия', 'Георгиевна', '04.08.2014', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('5Б', 'Ёлкин', 'Демид', 'Маркович', '20.02.2014', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Александров', 'Богдан', 'Вячеславович', '11.05.2009', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Белоусова', 'Эвелина', 'Олеговна', '28.08.2009', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Воронцов', 'Елисей', 'Константинович', '16.01.2010', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Григорьева', 'Софья', 'Тимуровна', '07.03.2009', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Данилов', 'Мирон', 'Артурович', '22.11.2009', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Ефимова', 'Вероника', 'Львовна', '13.06.2009', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('9В', 'Исаев', 'Ростислав', 'Эдуардович', '05.10.2009', 'М');

/* Identity documents of some pupils. */
EXECUTE PROCEDURE DEMO_DOCUMENT('Абрамов', 'Свидетельство о рождении', 'V-МЮ', '512345', DEMO_DAY('20.02.2017'));
EXECUTE PROCEDURE DEMO_DOCUMENT('Никитина', 'Свидетельство о рождении', 'IV-АК', '604211', DEMO_DAY('30.05.2017'));
EXECUTE PROCEDURE DEMO_DOCUMENT('Чернова', 'Свидетельство о рождении', 'II-ЛО', '377120', '24.10.2013');
EXECUTE PROCEDURE DEMO_DOCUMENT('Александров', 'Паспорт гражданина РФ', '4523', '118734', '20.05.2023');
EXECUTE PROCEDURE DEMO_DOCUMENT('Белоусова', 'Паспорт гражданина РФ', '4523', '120456', '05.09.2023');
EXECUTE PROCEDURE DEMO_DOCUMENT('Григорьева', 'Паспорт гражданина РФ', '4523', '109882', '15.03.2023');

/* The staff: the director and five teachers, two of them from the fixture's
   seed; class teachers under their classes ("5А" has its own already). */
EXECUTE PROCEDURE DEMO_WORKER('Белова', 'Ольга', 'Николаевна', '01.09.1998', 'Директор');
EXECUTE PROCEDURE DEMO_WORKER('Кравченко', 'Наталья', 'Юрьевна', '25.08.2010', 'Учитель начальных классов');
EXECUTE PROCEDURE DEMO_WORKER('Зуева', 'Лариса', 'Михайловна', '28.08.2019', 'Учитель начальных классов');
EXECUTE PROCEDURE DEMO_WORKER('Тихонов', 'Олег', 'Борисович', '01.09.2015', 'Учитель математики');
EXECUTE PROCEDURE DEMO_POSITION('Соколова', 'Учитель русского языка и литературы');
EXECUTE PROCEDURE DEMO_POSITION('Морозов', 'Учитель истории');
EXECUTE PROCEDURE DEMO_CLASS_TEACHER('1А', 'Кравченко');
EXECUTE PROCEDURE DEMO_CLASS_TEACHER('1Б', 'Зуева');
EXECUTE PROCEDURE DEMO_CLASS_TEACHER('5Б', 'Соколова');
EXECUTE PROCEDURE DEMO_CLASS_TEACHER('9В', 'Тихонов');
COMMIT;
